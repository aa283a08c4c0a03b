// The bytes one frame writes, checked by an independent decoder
// (decode_render_data.py) that recomputes offsets, segments and index bases.

#include "MiddlewareFixture.h"
#include "tests/support/Spawn.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace mwtest;

// Runs chosen quads through the shared MiddlewareManager for one frame and has a separate Python
// decoder judge the bytes. Each test describes a scene as one list of quads per node. decode()
// turns the lists into nodes, runs the update, dumps vertices, indices and material records with a
// JSON account of what was asked for, and returns the decoder's exit status and output for the
// test to check.
class DecodedRenderDataTest : public MiddlewareTest {
protected:
    MiddlewareManager* manager() { return MiddlewareManager::getInstance(); }

    // Runs one frame of nodes, dumps it and runs the decoder; its output.
    testsupport::Spawned decode(const std::string& name, const std::vector<std::vector<Quad>>& scene) {
        std::vector<std::unique_ptr<QuadNode>> nodes;
        for (const auto& quads : scene) {
            nodes.push_back(std::make_unique<QuadNode>(manager()));
            nodes.back()->quads = quads;
            manager()->addTimer(nodes.back().get());
        }
        manager()->updateWithoutUpload(0);
        std::vector<QuadNode*> order;
        for (auto& n : nodes) order.push_back(n.get());
        // Sorting by address means scene.json may list the nodes in another order than the scene
        // argument, so a node index reported by the decoder is not an index into the scene.
        std::sort(order.begin(), order.end()); // the render order
        std::string dir = testsupport::tempPath(name);
        mkdir(dir.c_str(), 0700);
        // The stream is a temporary that closes at the end of the statement, so each file is
        // complete before the decoder starts.
        auto write = [&](const std::string& file, const uint8_t* bytes, size_t size) {
            std::ofstream(dir + "/" + file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), size);
        };
        write("vertices.bin", manager()->getVB().getBuffer(), manager()->getVB().length());
        write("indices.bin", manager()->getIB().getBuffer(), manager()->getIB().length());
        std::string json = "{\"nodes\": [";
        for (size_t i = 0; i < order.size(); ++i) {
            std::string file = "material_" + std::to_string(i) + ".bin";
            write(file, order[i]->material->getBuffer(), kMaterialRecordBytes);
            json += std::string(i ? ", " : "") + "{\"material\": \"" + file + "\", \"quads\": [";
            for (size_t q = 0; q < order[i]->quads.size(); ++q) {
                const Quad& quad = order[i]->quads[q];
                // Positions and sizes are cut to int, so scenes must use whole numbers or the JSON
                // would disagree with the vertices.
                json += std::string(q ? ", " : "") + "[" + std::to_string(quad.texture) + ", " +
                        std::to_string(quad.src) + ", " + std::to_string(quad.dst) + ", " + std::to_string(int(quad.x)) +
                        ", " + std::to_string(int(quad.y)) + ", " + std::to_string(int(quad.size)) + "]";
            }
            json += "]}";
        }
        json += "]}";
        std::ofstream(dir + "/scene.json") << json;
        // The manager was handed raw pointers, so the nodes are taken out while the vector still
        // owns them.
        for (auto& n : nodes) manager()->removeTimer(n.get());
        testsupport::Spawned result =
            testsupport::spawn({"/usr/bin/python3", std::string(ENGINE_SOURCE_DIR) + "/tests/middleware/decode_render_data.py", dir});
        testsupport::shell("rm -rf '" + dir + "'");
        return result;
    }
};

// Gives y as twice x and a fixed size of 3: at(2, 5) is texture 2 at x 5, y 10.
Quad at(uint32_t texture, float x, uint32_t src = GL_ONE, uint32_t dst = GL_ONE_MINUS_SRC_ALPHA) {
    return Quad{texture, src, dst, x, 2 * x, 3};
}

TEST_F(DecodedRenderDataTest, EveryEdgeOfTheLayout) {
    std::vector<Quad> alternating;
    // Texture stays 4 while the source blend factor flips on each quad, so neighbours differ in
    // blend state alone.
    for (int i = 0; i < 6; ++i) alternating.push_back(at(4, float(i), i % 2 ? GL_SRC_ALPHA : GL_ONE, GL_ONE));
    std::vector<Quad> tooMany;
    for (uint32_t t = 0; t < 32; ++t) tooMany.push_back(at(t, float(t)));
    auto result = decode("layout", {{at(1, 1), at(1, 2), at(2, 3)}, {}, alternating, tooMany, {at(9, 7)}});
    EXPECT_EQ(result.status, 0) << result.out;
    // The empty second node counts towards the five.
    EXPECT_NE(result.out.find("ok 5 nodes"), std::string::npos) << result.out;
}

TEST_F(DecodedRenderDataTest, TheVertexLimitCutsTheFrame) {
    // At four vertices a quad this is 64000; the other nodes add 4, 4 and 2000, which makes 66008,
    // more than 16-bit indices can address.
    std::vector<Quad> big(16000, at(1, 1));
    auto result = decode("limit", {big, {at(2, 5)}, {at(3, 6)}, std::vector<Quad>(500, at(4, 2))});
    EXPECT_EQ(result.status, 0) << result.out;
}

} // namespace
