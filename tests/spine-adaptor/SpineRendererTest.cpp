// The skeleton node's render into the shared buffers, its loads and its
// operations without skeleton.

#include "SpineAdaptorFixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace spinetest;
using ::engine::middleware::MiddlewareManager;
using ::engine::middleware::Vertex;

// One page of 16 x 16 pixels with one region of 8 x 8, so the region's texture coordinates span
// half the page each way. The page size agrees with the texture SetUp registers under the same
// name, and each region attachment below is 8 x 8 too.
const char kQuadAtlas[] = "q.png\nsize: 16, 16\nr\n  xy: 0, 0\n  size: 8, 8\n";

// The two middle values go to s2, which is drawn between s1 and s3. Changing its blend mode
// therefore splits the batch on both sides, and changing its alpha leaves its neighbours opaque.
struct Options {
    const char* middleBlend = "normal";
    float middleAlpha = 1;
    // Any other value should be 3 or more, since the fan needs three vertices for its first
    // triangle.
    int meshVertices = 0;  // 0: no mesh slot
};

// Bones root and b1; slots s1, s2 (on b1), s3 showing region "r", a point,
// a bounding box, and optionally a mesh fan of n vertices.
std::string quadJson(const Options& o) {
    // Only the part of bounded length is printed here, because snprintf would cut longer text at
    // 1023 characters and leave broken JSON. The mesh lists grow with the vertex count and are
    // appended to a std::string instead. The alpha must stay within 0 to 1 to fill exactly two hex
    // digits: 0.5 x 255 = 127.5 rounds to 128, printed as 80.
    char head[1024];
    snprintf(head, sizeof head,
             "{\"skeleton\": {\"spine\": \"3.7.94\"}, "
             "\"bones\": [{\"name\": \"root\"}, {\"name\": \"b1\", \"parent\": \"root\", \"x\": 10, \"rotation\": 90, "
             "\"length\": 5}],"
             "\"slots\": [{\"name\": \"s1\", \"bone\": \"root\", \"attachment\": \"r\"},"
             "{\"name\": \"s2\", \"bone\": \"b1\", \"attachment\": \"r\", \"blend\": \"%s\", \"color\": \"ffffff%02x\"},"
             "{\"name\": \"s3\", \"bone\": \"root\", \"attachment\": \"r\"},"
             "{\"name\": \"pt\", \"bone\": \"root\", \"attachment\": \"p\"},"
             "{\"name\": \"bb\", \"bone\": \"root\", \"attachment\": \"box\"}%s],",
             o.middleBlend, unsigned(std::lround(o.middleAlpha * 255)),
             o.meshVertices ? ", {\"name\": \"sm\", \"bone\": \"root\", \"attachment\": \"mesh\"}" : "");
    std::string json = head;
    json += "\"skins\": {\"default\": {"
            "\"s1\": {\"r\": {\"width\": 8, \"height\": 8}},"
            "\"s2\": {\"r\": {\"x\": 2, \"width\": 8, \"height\": 8}},"
            "\"s3\": {\"r\": {\"y\": 3, \"width\": 8, \"height\": 8}},"
            "\"pt\": {\"p\": {\"type\": \"point\"}},"
            "\"bb\": {\"box\": {\"type\": \"boundingbox\", \"vertexCount\": 3, \"vertices\": [0, 0, 1, 0, 0, 1]}}";
    if (o.meshVertices) {
        std::string uvs, vertices, triangles;
        // Vertices lie on a circle of radius 10 around the root bone, and the coordinates on a
        // circle of radius 0.5 around the region's centre. As there are as many vertex numbers as
        // uv numbers, the runtime reads the mesh as unweighted.
        for (int i = 0; i < o.meshVertices; ++i) {
            double angle = 2 * M_PI * i / o.meshVertices;
            uvs += (i ? ", " : "") + std::to_string(0.5 + 0.5 * cos(angle)) + ", " + std::to_string(0.5 + 0.5 * sin(angle));
            vertices += (i ? ", " : "") + std::to_string(10 * cos(angle)) + ", " + std::to_string(10 * sin(angle));
            // Each vertex from the third on closes a triangle with vertex 0 and its predecessor,
            // so n vertices give n - 2 triangles. For n = 4 the list is 0, 1, 2, 0, 2, 3.
            if (i >= 2) {
                triangles += (i > 2 ? ", 0, " : "0, ") + std::to_string(i - 1) + ", " + std::to_string(i);
            }
        }
        json += ", \"sm\": {\"mesh\": {\"type\": \"mesh\", \"path\": \"r\", \"uvs\": [" + uvs + "], \"vertices\": [" + vertices +
                "], \"triangles\": [" + triangles + "]}}";
    }
    // Closes the default skin and adds a second one that moves s1's region by 5, then closes the
    // skins and the document.
    json += "}, \"other\": {\"s1\": {\"r\": {\"x\": 5, \"width\": 8, \"height\": 8}}}}}";
    return json;
}

// Exposes the buffers the renderer owns.
class Probe : public spine::SpineRenderer {
public:
    // Copies the word out with memcpy, so the byte buffer needs no particular alignment. There is
    // no bounds check: the caller must stay within what the last render wrote, and a render must
    // have happened. Word 0 is the number of segments.
    uint32_t word(size_t i) const {
        uint32_t w = 0;
        memcpy(&w, _materialBuffer->getBuffer() + i * 4, 4);
        return w;
    }
    // Float 0 holds the number of floats that follow, so the data itself starts at index 1.
    float debugFloat(size_t i) const {
        float f = 0;
        memcpy(&f, _debugBuffer->getBuffer() + i * 4, 4);
        return f;
    }
};

// Runs a real node through the manager without a GL upload. A test loads a skeleton from a
// temporary file, calls frame(), and then reads the vertices and indices from the manager's shared
// buffers and the segments from the node's own record. The shared buffers hold the latest frame
// only, so vertex numbers count from the first node drawn in that frame.
class SpineRendererTest : public mwtest::MiddlewareTest {
protected:
    void SetUp() override {
        mwtest::MiddlewareTest::SetUp();
        textures_ = std::make_unique<Textures>();
        // The 3 given here is the texture name that the tests expect as the first word of each
        // segment.
        page_ = textures_->add("q.png", 3, 16, 16);
        atlasPath_ = writeFile("spine-quad.atlas", kQuadAtlas);
    }
    void TearDown() override {
        // Nodes go before the textures, because their atlases hold references to the page. The
        // release gives back the reference each node was created with, so a test must not release
        // a node it has put in probes_.
        for (Probe* probe : probes_) {
            probe->release();
        }
        std::remove(atlasPath_.c_str());
        for (const std::string& path : files_) {
            std::remove(path.c_str());
        }
        textures_.reset();
        mwtest::MiddlewareTest::TearDown();
    }

    std::string skeletonFile(const Options& o) {
        // The number of files so far becomes part of the name, and it is read before the new entry
        // is added. Two skeletons of one test therefore get different files: spine-quad-0.json,
        // then spine-quad-1.json.
        files_.push_back(writeFile("spine-quad-" + std::to_string(files_.size()) + ".json", quadJson(o)));
        return files_.back();
    }
    Probe* loaded(const Options& o = Options()) {
        auto* probe = new Probe();
        // The node is listed before the load, so TearDown releases it even when loading fails. The
        // check is an EXPECT because ASSERT needs a function that returns void; after a failure
        // the test still gets the node, without a skeleton.
        probes_.push_back(probe);
        EXPECT_TRUE(probe->initWithJsonFile(skeletonFile(o), atlasWithTextures(atlasPath_)));
        return probe;
    }
    MiddlewareManager* manager() { return MiddlewareManager::getInstance(); }
    // One step of 1/60 second for every registered node, which is the time the pause test counts
    // in.
    void frame() { manager()->updateWithoutUpload(1.0f / 60); }
    // Points straight into the shared buffer, so the result is only good until the next frame
    // rewrites it.
    const Vertex* vertex(size_t i) {
        return reinterpret_cast<const Vertex*>(manager()->getVB().getBuffer()) + i;
    }
    // Segment k takes four words after a two-word head: texture, source blend, destination blend
    // and index count. Segment 0 is words 2 to 5, segment 1 is words 6 to 9. Check word 0 first,
    // since words past the last segment mean nothing.
    std::vector<uint32_t> segment(Probe* p, int k) {
        return {p->word(2 + 4 * size_t(k)), p->word(3 + 4 * size_t(k)), p->word(4 + 4 * size_t(k)),
                p->word(5 + 4 * size_t(k))};
    }

    std::unique_ptr<Textures> textures_;
    // Owned through textures_; a test that wants it to outlive its entry there has to retain it.
    Texture* page_ = nullptr;
    std::string atlasPath_;
    std::vector<std::string> files_;
    std::vector<Probe*> probes_;
};

TEST_F(SpineRendererTest, TwoRegionsOnOnePageMakeOneSegment) {
    Probe* node = loaded();
    // Without s3 two quads remain, with the same page and blend mode, so they share one segment of
    // 2 x 6 = 12 indices.
    ASSERT_TRUE(node->setAttachment("s3", nullptr));
    frame();
    ASSERT_EQ(node->word(0), 1u);
    EXPECT_EQ(segment(node, 0), (std::vector<uint32_t>{3, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 12}));
    // Points and bounding boxes add nothing: two quads in the buffers.
    EXPECT_EQ(manager()->getVB().length(), 8 * sizeof(Vertex));
}

TEST_F(SpineRendererTest, BlendModesOpenSegments) {
    struct Case {
        const char* blend;
        bool premultiplied;
        uint32_t src, dst, normalSrc;
    } cases[] = {
        {"additive", false, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA},
        {"additive", true, GL_ONE, GL_ONE, GL_ONE},
        {"multiply", false, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {"screen", false, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        Options o;
        o.middleBlend = c.blend;
        Probe* node = loaded(o);
        // With premultiplied alpha the source factor becomes GL_ONE for the normal slots as well,
        // which is why each case lists the neighbours' factor separately.
        node->setOpacityModifyRGB(c.premultiplied);
        frame();
        // s1 and s3 have the same state, but s2 lies between them. Merging them would change the
        // draw order, so there are three segments of one quad each.
        ASSERT_EQ(node->word(0), 3u) << c.blend;
        EXPECT_EQ(segment(node, 0), (std::vector<uint32_t>{3, c.normalSrc, GL_ONE_MINUS_SRC_ALPHA, 6})) << c.blend;
        EXPECT_EQ(segment(node, 1), (std::vector<uint32_t>{3, c.src, c.dst, 6})) << c.blend;
        EXPECT_EQ(segment(node, 2), (std::vector<uint32_t>{3, c.normalSrc, GL_ONE_MINUS_SRC_ALPHA, 6})) << c.blend;
        // The node lives on until TearDown; taking it out of the manager keeps it from drawing in
        // the next case's frame.
        node->onDisable();
    }
}

TEST_F(SpineRendererTest, ColourBytesFollowNodeSlotAndPremultipliedAlpha) {
    Options o;
    // Written to the file as the byte 80 in hex, so the slot's alpha is 128/255 and not exactly
    // one half.
    o.middleAlpha = 0.5f;
    Probe* node = loaded(o);
    node->setColor(::engine::Color4B(255, 255, 255, 128));
    frame();
    // s1 (slot alpha 1), then s2 (slot alpha 0.5).
    EXPECT_EQ(std::vector<int>({vertex(0)->r, vertex(0)->g, vertex(0)->b, vertex(0)->a}),
              std::vector<int>({255, 255, 255, 128}));
    // The setting shows up in the vertices only once they are written again, hence the second
    // frame. Vertex 4 is the first of s2: its alpha is 128 x 128/255 = 64.25, stored as 64.
    node->setOpacityModifyRGB(true);
    frame();
    // r = 255 x 128/255 (the slot's alpha byte); the node's alpha stays out
    // of r, g and b.
    EXPECT_EQ(std::vector<int>({vertex(4)->r, vertex(4)->g, vertex(4)->b, vertex(4)->a}),
              std::vector<int>({128, 128, 128, 64}));
}

TEST_F(SpineRendererTest, VerticesAreTheWorldCornersWithTheLoadersUVs) {
    Probe* node = loaded();
    frame();
    spSkeleton* skeleton = node->getSkeleton();
    float corners[8];
    for (int s = 0; s < 3; ++s) {
        spSlot* slot = skeleton->drawOrder[s];
        auto* region = reinterpret_cast<const spRegionAttachment*>(slot->attachment);
        // The expected corners come from the runtime with the bone as the frame left it. The
        // comparison is exact, so the renderer must reach the same floats and not just close ones.
        spRegionAttachment_computeWorldVertices(region, slot->bone, corners, 0, 2);
        for (int k = 0; k < 4; ++k) {
            const Vertex* v = vertex(size_t(s * 4 + k));
            EXPECT_EQ(v->x, corners[2 * k]) << s << "/" << k;
            EXPECT_EQ(v->y, corners[2 * k + 1]) << s << "/" << k;
            EXPECT_EQ(v->u, region->uvs[2 * k]) << s << "/" << k;
            EXPECT_EQ(v->v, region->uvs[2 * k + 1]) << s << "/" << k;
        }
    }
    // Indices of later quads are offset by the vertices before them.
    uint16_t index = 0;
    // A quad has six indices of two bytes, so byte 12 is the first index of the second quad. It
    // must be 4, as the first quad took vertices 0 to 3.
    memcpy(&index, manager()->getIB().getBuffer() + 6 * 2, 2);
    EXPECT_EQ(index, 4);
}

TEST_F(SpineRendererTest, PausedStillRendersAndOutsideUpdateDoesNothing) {
    Probe* node = loaded();
    frame();
    EXPECT_FLOAT_EQ(node->getSkeleton()->time, 1.0f / 60);
    // The scale multiplies the step: 1/60 from the first frame plus 2/60 from this one gives 3/60.
    node->setTimeScale(2);
    frame();
    EXPECT_FLOAT_EQ(node->getSkeleton()->time, 3.0f / 60);
    node->paused(true);
    frame();
    EXPECT_FLOAT_EQ(node->getSkeleton()->time, 3.0f / 60);
    EXPECT_EQ(node->word(0), 1u);
    EXPECT_EQ(manager()->getVB().length(), 12 * sizeof(Vertex));
    node->paused(false);
    // A script's call outside the manager's update: no time, no render.
    size_t before = manager()->getVB().length();
    // The pause is lifted and s3 emptied so that either effect of a wrong update would show: the
    // time would move on, and a new render would leave 12 indices instead of 18.
    node->setAttachment("s3", nullptr);
    node->update(1);
    EXPECT_FLOAT_EQ(node->getSkeleton()->time, 3.0f / 60);
    EXPECT_EQ(segment(node, 0)[3], 18u);
    EXPECT_EQ(manager()->getVB().length(), before);
}

TEST_F(SpineRendererTest, SkinsAndAttachments) {
    Probe* node = loaded();
    EXPECT_FALSE(node->setSkin("missing"));
    EXPECT_FALSE(node->getSkeleton()->skin);
    EXPECT_TRUE(node->setSkin("other"));
    EXPECT_STREQ(node->getSkeleton()->skin->name, "other");
    EXPECT_FALSE(node->setSkin("missing"));
    EXPECT_STREQ(node->getSkeleton()->skin->name, "other") << "a missing skin keeps the current one";
    // An empty name is a request of its own: it removes the skin and succeeds, unlike an unknown
    // name. The lookups after it find "r" through the default skin.
    EXPECT_TRUE(node->setSkin(std::string()));
    EXPECT_FALSE(node->getSkeleton()->skin);
    EXPECT_TRUE(node->getAttachment("s1", "r"));
    EXPECT_FALSE(node->getAttachment("s1", "missing"));
    EXPECT_FALSE(node->setAttachment("nothing", "r"));
    EXPECT_FALSE(node->setAttachment("s1", "missing"));
    // Empties the slot and reports success, whereas an unknown attachment name is refused.
    EXPECT_TRUE(node->setAttachment("s1", std::string()));
    EXPECT_FALSE(node->findSlot("s1")->attachment);
    EXPECT_TRUE(node->findBone("b1"));
    EXPECT_FALSE(node->findBone("b2"));
}

TEST_F(SpineRendererTest, DebugSlotsAndBones) {
    Options o;
    // The mesh is there to be left out. Three regions of four corners give 24 floats, and float 24
    // is the y of vertex 11, the last region corner before the mesh's vertices.
    o.meshVertices = 4;
    Probe* node = loaded(o);
    node->setDebugSlotsEnabled(true);
    frame();
    ASSERT_TRUE(node->getDebugData());
    // Three regions and one mesh: only the regions' corners.
    EXPECT_EQ(node->debugFloat(0), 24.0f);
    EXPECT_EQ(node->debugFloat(1), vertex(0)->x);
    EXPECT_EQ(node->debugFloat(24), vertex(11)->y);

    node->setDebugSlotsEnabled(false);
    node->setDebugBonesEnabled(true);
    frame();
    spSkeleton* skeleton = node->getSkeleton();
    EXPECT_EQ(node->debugFloat(0), 8.0f);
    // Each bone is a line of four floats, from its origin to its tip, where the tip is the origin
    // plus the length along the bone's x axis. The root has no length, so its two ends coincide.
    // b1 stands at x = 10, turned by 90 degrees with length 5, and ends at (10, 5).
    for (int i = 0; i < 2; ++i) {
        const spBone* bone = skeleton->bones[i];
        EXPECT_EQ(node->debugFloat(1 + 4 * size_t(i)), bone->worldX);
        EXPECT_EQ(node->debugFloat(2 + 4 * size_t(i)), bone->worldY);
        EXPECT_EQ(node->debugFloat(3 + 4 * size_t(i)), bone->worldX + bone->m00 * bone->data->length);
        EXPECT_EQ(node->debugFloat(4 + 4 * size_t(i)), bone->worldY + bone->m10 * bone->data->length);
    }
    EXPECT_NEAR(node->debugFloat(7), 10.0f, 1e-5) << "b1 points up: x2 = worldX";
    EXPECT_NEAR(node->debugFloat(8), 5.0f, 1e-5);
}

TEST_F(SpineRendererTest, UnregisteredNodeKeepsItsLastRecord) {
    Probe* node = loaded();
    frame();
    se::Object* material = node->getMaterialData();
    node->onDisable();
    EXPECT_FALSE(manager()->isRegistered(node));
    // This frame has no node to draw and leaves the shared buffers empty, while the node's own
    // record still describes the frame before.
    frame();
    EXPECT_EQ(node->getMaterialData(), material);
    EXPECT_EQ(node->word(0), 1u);
    EXPECT_EQ(manager()->getVB().length(), 0u);
    node->onEnable();
    EXPECT_TRUE(manager()->isRegistered(node));
}

TEST_F(SpineRendererTest, MeshOfSixHundredVerticesIsDrawnWhole) {
    Options o;
    o.meshVertices = 600;
    Probe* node = loaded(o);
    frame();
    ASSERT_EQ(node->word(0), 1u);
    // The three regions give 18 indices and the fan 598 triangles. Page and blend mode are the
    // same, so everything fits in one segment.
    EXPECT_EQ(segment(node, 0)[3], 18u + 598 * 3);
    spSlot* slot = node->findSlot("sm");
    std::vector<float> world(1200);
    spVertexAttachment_computeWorldVertices(reinterpret_cast<const spVertexAttachment*>(slot->attachment), slot, 0,
                                            1200, world.data(), 0, 2);
    // The regions take vertices 0 to 11, so the mesh starts at 12. Looking at its last vertex
    // shows that nothing was cut off at the end.
    EXPECT_EQ(vertex(12 + 599)->x, world[1198]);
    EXPECT_EQ(vertex(12 + 599)->y, world[1199]);
}

// A weighted mesh of 12 vertices over three posed bones; bonesOf(i) is
// vertex i's bone count (1 to 3). The vertex count and fan are written out.
std::string weightedMeshJson(int (*bonesOf)(int)) {
    std::string uvs, vertices, triangles;
    for (int i = 0; i < 12; ++i) {
        const double angle = 2 * M_PI * i / 12;
        const double x = 10 * cos(angle), y = 10 * sin(angle);
        uvs += (i ? ", " : "") + std::to_string(0.5 + 0.5 * cos(angle)) + ", " + std::to_string(0.5 + 0.5 * sin(angle));
        const int n = bonesOf(i);
        vertices += (i ? ", " : "") + std::to_string(n);
        for (int b = 0; b < n; ++b) {
            // Consecutive bones modulo 3 differ for up to three influences, so no vertex names a
            // bone twice.
            const int bone = (i + b) % 3;
            // Each influence is bone, x, y and weight. The position changes with b, so pairing a
            // bone with another influence's values gives another point. All weights but the last
            // are 0.3 and the last fills up to 1: 1.0 for one bone, 0.3 and 0.7 for two, 0.3, 0.3
            // and 0.4 for three.
            vertices += ", " + std::to_string(bone) + ", " + std::to_string(x * (1 + 0.3 * b)) + ", " +
                        std::to_string(y - 2 * b) + ", " + std::to_string(b + 1 < n ? 0.3 : 1.0 - 0.3 * (n - 1));
        }
        if (i >= 2) {
            triangles += (i > 2 ? ", 0, " : "0, ") + std::to_string(i - 1) + ", " + std::to_string(i);
        }
    }
    return "{\"skeleton\": {\"spine\": \"3.7.94\"}, \"bones\": [{\"name\": \"root\", \"x\": 3.5, \"y\": -1.25},"
           "{\"name\": \"b1\", \"parent\": \"root\", \"x\": 10, \"rotation\": 33, \"scaleX\": 1.5},"
           "{\"name\": \"b2\", \"parent\": \"b1\", \"y\": -4, \"rotation\": -71, \"scaleY\": 0.7}],"
           "\"slots\": [{\"name\": \"sm\", \"bone\": \"root\", \"attachment\": \"mesh\", \"color\": \"ff80ffff\"}],"
           "\"skins\": {\"default\": {\"sm\": {\"mesh\": {\"type\": \"mesh\", \"path\": \"r\", \"uvs\": [" +
           uvs + "], \"vertices\": [" + vertices + "], \"triangles\": [" + triangles + "]}}}}}";
}

// The frame's positions of a weighted mesh are the runtime's world vertices
// to the bit, with the loader's coordinates and the slot's colour, whatever
// the bones per vertex and with a deform.
TEST_F(SpineRendererTest, WeightedMeshVerticesAreTheRuntimesWorldVertices) {
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing. The third
        // case differs from a uniform mesh only at its last vertex, so a check of the first
        // vertices alone would misjudge it.
        int (*bonesOf)(int);
        bool deform;
    } cases[] = {
        {"two bones each", [](int) { return 2; }, false},
        {"one, two or three bones", [](int i) { return 1 + i % 3; }, false},
        {"two bones then three", [](int i) { return i < 11 ? 2 : 3; }, false},
        {"two bones each, deformed", [](int) { return 2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files_.push_back(writeFile("spine-weighted-" + std::to_string(files_.size()) + ".json", weightedMeshJson(c.bonesOf)));
        auto* node = new Probe();
        probes_.push_back(node);
        ASSERT_TRUE(node->initWithJsonFile(files_.back(), atlasWithTextures(atlasPath_)));
        spSlot* slot = node->findSlot("sm");
        auto* mesh = reinterpret_cast<const spMeshAttachment*>(slot->attachment);
        // Makes sure the loader took the mesh as weighted; otherwise the cases would compare the
        // unweighted path.
        ASSERT_NE(mesh->super.bones, nullptr);
        if (c.deform) {
            // The runtime is asked for the length, as a weighted mesh does not simply have two
            // deform values per vertex. The values 0.125, 0.25 and so on all differ and are exact
            // in binary, so a skipped or misplaced offset changes the result.
            std::vector<float> deform(size_t(spVertexAttachment_deformLength(&mesh->super)));
            for (size_t i = 0; i < deform.size(); ++i) {
                deform[i] = 0.125f * float(i + 1);
            }
            ASSERT_TRUE(spSlot_setDeform(slot, deform.data(), int(deform.size())));
        }
        frame();
        float world[24];
        spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, 24, world, 0, 2);
        for (int k = 0; k < 12; ++k) {
            const Vertex* v = vertex(size_t(k));
            EXPECT_EQ(v->x, world[2 * k]) << k;
            EXPECT_EQ(v->y, world[2 * k + 1]) << k;
            EXPECT_EQ(v->u, mesh->uvs[2 * k]) << k;
            EXPECT_EQ(v->v, mesh->uvs[2 * k + 1]) << k;
            EXPECT_EQ((std::vector<int>{v->r, v->g, v->b, v->a}), (std::vector<int>{255, 128, 255, 255})) << k;
        }
        // Only this node draws in the next case's frame.
        node->onDisable();
    }
}

TEST_F(SpineRendererTest, PageWithoutTextureDrawsNothing) {
    Texture* kept = page_;
    // Keeps the texture alive after its entry is erased, so that its count can still be read.
    // Erasing has to come before the load, which looks the page up by name. The two releases at
    // the end give back this reference and the one the erased entry no longer accounts for.
    kept->retain();
    Textures::byName.erase("q.png");
    Probe* node = loaded();
    frame();
    EXPECT_EQ(node->word(0), 0u);
    EXPECT_EQ(manager()->getVB().length(), 0u);
    EXPECT_EQ(kept->getReferenceCount(), 2u) << "nothing retained for the textureless page";
    kept->release();
    kept->release();
}

TEST_F(SpineRendererTest, CreateWithFileLoadsAndDrawsNothing) {
    spine::SpineRenderer* node = spine::SpineRenderer::createWithFile(skeletonFile(Options()), atlasPath_);
    // This node is not in probes_, so the test holds its own reference and releases it at the end.
    node->retain();
    ASSERT_TRUE(node->getSkeleton());
    frame();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // A plain SpineRenderer does not show its buffers, so the segment count is read through the
    // script's typed array instead.
    ASSERT_TRUE(node->getMaterialData()->getTypedArrayBytes(&bytes, &length));
    uint32_t count = 1;
    memcpy(&count, bytes, 4);
    EXPECT_EQ(count, 0u);
    node->release();
}

TEST_F(SpineRendererTest, UnreadableDataLeavesTheRendererAsItWas) {
    auto* empty = new Probe();
    probes_.push_back(empty);
    std::string bad = writeFile("spine-bad.json", "{\"skeleton\": {\"spine\": \"3.8.99\"}, \"bones\": [{\"name\": \"root\", \"length\": \"long\"}]}");
    files_.push_back(bad);
    // Taken before atlasWithTextures builds an atlas, so an atlas that outlived the failed load
    // would show as a higher count.
    uint32_t pageRefs = page_->getReferenceCount();
    EXPECT_FALSE(empty->initWithJsonFile(bad, atlasWithTextures(atlasPath_)));
    EXPECT_FALSE(empty->getSkeleton());
    EXPECT_FALSE(manager()->isRegistered(empty));
    EXPECT_EQ(page_->getReferenceCount(), pageRefs) << "the atlas the load took is disposed";
    EXPECT_FALSE(empty->initWithJsonFile(dataPath("missing.json"), atlasPath_));

    Probe* node = loaded();
    frame();
    // A copy, because the next frame writes into the same buffer. No animation plays, so the same
    // skeleton must give the same bytes again.
    std::vector<uint8_t> drawn(manager()->getVB().getBuffer(), manager()->getVB().getBuffer() + manager()->getVB().length());
    spSkeleton* skeleton = node->getSkeleton();
    EXPECT_FALSE(node->initWithJsonFile(bad, atlasWithTextures(atlasPath_)));
    EXPECT_FALSE(node->initWithBinaryFile(bad, atlasPath_));
    EXPECT_EQ(node->getSkeleton(), skeleton);
    frame();
    // The sizes must agree before memcmp, which would otherwise read past the shorter of the two.
    ASSERT_EQ(manager()->getVB().length(), drawn.size());
    EXPECT_EQ(memcmp(manager()->getVB().getBuffer(), drawn.data(), drawn.size()), 0) << "still the old skeleton";
    EXPECT_EQ(node->word(0), 1u);
}

TEST_F(SpineRendererTest, SecondLoadReplacesTheFirst) {
    Probe* node = loaded();
    // Counted with one atlas loaded. The second load takes its references first or last, but the
    // total must come back to this value once the old atlas is gone.
    uint32_t refs = page_->getReferenceCount();
    Options o;
    o.meshVertices = 5;
    EXPECT_TRUE(node->initWithJsonFile(skeletonFile(o), atlasWithTextures(atlasPath_)));
    EXPECT_TRUE(node->findSlot("sm"));
    EXPECT_EQ(page_->getReferenceCount(), refs) << "the old atlas released its page";
    frame();
    // Five mesh vertices make three triangles, so 9 indices join the regions' 18.
    EXPECT_EQ(segment(node, 0)[3], 18u + 9);
}

TEST_F(SpineRendererTest, LoadDuringUpdateIsRefused) {
    Probe* node = loaded();
    spSkeleton* skeleton = node->getSkeleton();
    uint32_t refs = page_->getReferenceCount();
    std::string other = skeletonFile(Options());
    // Starts as true so that the test also fails if the hook does not run.
    bool result = true;
    node->setUpdateHookForTesting([&](spine::SpineRenderer* self) {
        result = self->initWithJsonFile(other, atlasWithTextures(atlasPath_));
    });
    frame();
    EXPECT_FALSE(result);
    EXPECT_EQ(node->getSkeleton(), skeleton);
    EXPECT_EQ(page_->getReferenceCount(), refs) << "the given atlas is disposed";
    EXPECT_EQ(node->word(0), 1u);
    // The hook refers to local variables of this test, while the node lives until TearDown, so it
    // is removed before they go out of scope.
    node->setUpdateHookForTesting(nullptr);
}

TEST_F(SpineRendererTest, WithoutSkeletonOperationsGiveNothing) {
    auto* node = new Probe();
    probes_.push_back(node);
    // These calls return nothing to check; the test is that they come back without a skeleton to
    // work on.
    node->updateWorldTransform();
    node->setToSetupPose();
    node->setBonesToSetupPose();
    node->setSlotsToSetupPose();
    EXPECT_FALSE(node->findBone("root"));
    EXPECT_FALSE(node->findSlot("s1"));
    EXPECT_FALSE(node->setSkin("other"));
    // Refused here, although clearing the skin succeeds once a skeleton is loaded.
    EXPECT_FALSE(node->setSkin(nullptr));
    EXPECT_FALSE(node->getAttachment("s1", "r"));
    EXPECT_FALSE(node->setAttachment("s1", "r"));
    EXPECT_FALSE(node->getMaterialData());
    // Registers the empty node, so the manager's frame has to pass through it as well.
    node->onEnable();
    frame();
    node->update(1);
}

} // namespace
