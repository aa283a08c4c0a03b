// Skeleton nodes' frame checked by the middleware's independent decoder
// (tests/middleware/decode_render_data.py). The decoder knows quads only:
// each slot shows a four-vertex mesh over a full page, its vertices and
// region coordinates in the decoder's order. The root's y axis carries the
// float cosine of 90 degrees (about -4.4e-8) into x, so every quad keeps
// y + size well below x, where that residue rounds away.

#include "SpineAdaptorFixture.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace spinetest;
using ::engine::middleware::MiddlewareManager;

// texture page (0 or 1), blend mode name, x, y, size
struct Square {
    // Chooses the region "page0" or "page1" in the skeleton and the entry of textureIndex in the
    // expected scene.
    int page;
    // Used twice: written into the slot as it stands, and matched by name to choose the expected
    // GL factors.
    const char* blend;
    // The corner with the lowest x and y, and the edge length.
    int x, y, size;
};

// Builds a skeleton with one slot per square, named s0, s1 and so on, all on the root bone. Slot
// order is draw order, so the quads come out in the order of the list.
std::string skeletonJson(const std::vector<Square>& squares) {
    std::string slots, skins;
    for (size_t i = 0; i < squares.size(); ++i) {
        const Square& q = squares[i];
        std::string name = "s" + std::to_string(i);
        slots += std::string(i ? ", " : "") + "{\"name\": \"" + name + "\", \"bone\": \"root\", \"attachment\": \"a\", " +
                 "\"blend\": \"" + q.blend + "\"}";
        auto n = [](int v) { return std::to_string(v); };
        // The corners run from (x, y) along x first: 4, 1 with size 1 gives 4, 1, 5, 1, 5, 2, 4,
        // 2. Eight numbers match the eight uvs, which makes the reader take them as plain
        // positions and not as bone weights.
        std::string vertices = n(q.x) + ", " + n(q.y) + ", " + n(q.x + q.size) + ", " + n(q.y) + ", " + n(q.x + q.size) +
                               ", " + n(q.y + q.size) + ", " + n(q.x) + ", " + n(q.y + q.size);
        skins += std::string(i ? ", " : "") + "\"" + name + "\": {\"a\": {\"type\": \"mesh\", \"path\": \"page" +
                 n(q.page) + "\", \"uvs\": [0, 0, 1, 0, 1, 1, 0, 1], \"triangles\": [0, 1, 2, 2, 3, 0], " +
                 "\"vertices\": [" + vertices + "]}}";
    }
    return "{\"skeleton\": {\"spine\": \"3.7.94\"}, \"bones\": [{\"name\": \"root\"}], \"slots\": [" + slots + "], \"skins\": {\"default\": {" + skins +
           "}}}";
}

// The region names must match the mesh paths above, and the page names those given to Textures.
// Each region fills its page, so uvs from 0 to 1 stay as they are.
const char kAtlas[] = "p0.png\nsize: 16, 16\npage0\n  xy: 0, 0\n  size: 16, 16\n\n"
                      "p1.png\nsize: 16, 16\npage1\n  xy: 0, 0\n  size: 16, 16\n";

class SpineDecodedRenderDataTest : public mwtest::MiddlewareTest {};

TEST_F(SpineDecodedRenderDataTest, TheDecoderReadsEveryNodesFrame) {
    Textures textures;
    // These differ from the page numbers 0 and 1, so a record that carried the page instead of the
    // texture index would fail.
    const uint32_t textureIndex[2] = {3, 7};
    textures.add("p0.png", int32_t(textureIndex[0]), 16, 16);
    textures.add("p1.png", int32_t(textureIndex[1]), 16, 16);
    std::string atlasPath = writeFile("spine-decoded.atlas", kAtlas);
    // Eight squares in all, which the counts expected from the decoder depend on.
    const std::vector<std::vector<Square>> scenes = {
        {{0, "normal", 4, 1, 1}, {0, "normal", 6, 2, 1}, {1, "normal", 9, 1, 2}, {1, "additive", 5, 2, 1}},
        {{1, "screen", 6, 1, 2}},
        {{0, "multiply", 12, 2, 1}, {0, "multiply", 10, 4, 2}, {0, "normal", 20, 3, 4}},
    };
    std::vector<spine::SpineRenderer*> nodes;
    std::vector<std::string> files;
    for (size_t n = 0; n < scenes.size(); ++n) {
        files.push_back(writeFile("spine-decoded-" + std::to_string(n) + ".json", skeletonJson(scenes[n])));
        auto* node = new spine::SpineRenderer();
        ASSERT_TRUE(node->initWithJsonFile(files.back(), atlasWithTextures(atlasPath)));
        nodes.push_back(node);
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    // One update with no time passing fills the shared buffers and each node's material record,
    // which are read below.
    manager->updateWithoutUpload(0);

    // The manager renders in ascending pointer order.
    std::vector<size_t> order(nodes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // After the sort, order[k] is the scene of the k-th node rendered. Materials and expected
    // quads are written in this order to match the shared buffers.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return nodes[a] < nodes[b]; });
    std::string dir = testsupport::tempPath("spine-decoded");
    mkdir(dir.c_str(), 0700);
    auto write = [&](const std::string& file, const uint8_t* bytes, size_t size) {
        std::ofstream(dir + "/" + file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), long(size));
    };
    write("vertices.bin", manager->getVB().getBuffer(), manager->getVB().length());
    write("indices.bin", manager->getIB().getBuffer(), manager->getIB().length());
    std::string json = "{\"nodes\": [";
    for (size_t k = 0; k < order.size(); ++k) {
        uint8_t* record = nullptr;
        size_t length = 0;
        ASSERT_TRUE(nodes[order[k]]->getMaterialData()->getTypedArrayBytes(&record, &length));
        std::string file = "material_" + std::to_string(k) + ".bin";
        write(file, record, length);
        json += std::string(k ? ", " : "") + "{\"material\": \"" + file + "\", \"quads\": [";
        const std::vector<Square>& squares = scenes[order[k]];
        for (size_t q = 0; q < squares.size(); ++q) {
            const Square& s = squares[q];
            std::string blend = s.blend;
            // The factors of "normal", which the other modes change in part: "additive" replaces
            // only dst and "multiply" only src, while "screen" sets both.
            uint32_t src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
            if (blend == "additive") dst = GL_ONE;
            if (blend == "multiply") src = GL_DST_COLOR;
            if (blend == "screen") src = GL_ONE, dst = GL_ONE_MINUS_SRC_COLOR;
            // One quad is texture index, source factor, destination factor, x, y and size. The
            // first square gives [3, 770, 771, 4, 1, 1].
            json += std::string(q ? ", " : "") + "[" + std::to_string(textureIndex[s.page]) + ", " + std::to_string(src) +
                    ", " + std::to_string(dst) + ", " + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " +
                    std::to_string(s.size) + "]";
        }
        json += "]}";
    }
    json += "]}";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // decoder starts.
    std::ofstream(dir + "/scene.json") << json;
    auto result =
        testsupport::spawn({"/usr/bin/python3", std::string(ENGINE_SOURCE_DIR) + "/tests/middleware/decode_render_data.py", dir});
    // The directory can go now, as result already holds the decoder's status and output.
    testsupport::shell("rm -rf '" + dir + "'");
    EXPECT_EQ(result.status, 0) << result.out;
    // Eight quads with four vertices and six indices each make 32 and 48; a change to scenes
    // changes these numbers.
    EXPECT_NE(result.out.find("ok 3 nodes, 32 vertices, 48 indices"), std::string::npos) << result.out;

    // Released while textures, a local of this test, still exists.
    for (auto* node : nodes) {
        node->release();
    }
    for (const std::string& file : files) {
        std::remove(file.c_str());
    }
    std::remove(atlasPath.c_str());
}

} // namespace
