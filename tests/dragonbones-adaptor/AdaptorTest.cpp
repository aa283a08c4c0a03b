// The engine's DragonBones classes on the real middleware manager: texture
// data frames and references, the "hero" render against the float64
// oracle, blend pairs and colours, debug bones, and the factory's life.

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/dragonbones-adaptor/CCFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/middleware/MiddlewareFixture.h"
#include "tests/support/Spawn.h"

namespace {

using namespace dragonBones;
using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;
using engine::middleware::Vertex;

// The caller owns the reference that new gives and has to release it. The size matters beyond the
// picture: texture coordinates are region pixels divided by it, so x = 64 on the default 128 gives
// u = 0.5.
Texture2D* makeTexture(int index, int size = 128) {
    auto* texture = new Texture2D();
    texture->setRealTextureIndex(index);
    texture->setPixelsWide(size);
    texture->setPixelsHigh(size);
    return texture;
}

class DragonBonesAdaptorTest : public mwtest::MiddlewareTest {
protected:
    // The order matters. Destroying the factory puts live armatures back in the object pool, so
    // the pool is cleared after it, and the base fixture is taken down last.
    void TearDown() override {
        CCFactory::destroyFactory();
        BaseObject::clearPool(0);
        mwtest::MiddlewareTest::TearDown();
    }
    // hero and hero_tex registered, the atlas on `texture`.
    CCFactory* loadHero(Texture2D* texture) {
        CCFactory* factory = CCFactory::getFactory();
        std::string hero = readFixture("hero.json"), atlas = readFixture("hero_tex.json");
        EXPECT_NE(factory->parseDragonBonesData(hero.data(), hero.size()), nullptr);
        EXPECT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "hero_tex"),
                  nullptr);
        return factory;
    }
    // Reads the i-th 32-bit word of the display's material buffer; memcpy avoids alignment and
    // aliasing trouble. As the tests use it, word 0 is the number of segments and segment k takes
    // the four words from 2 + 4 * k: texture index, source blend, destination blend, index count.
    // There is no bounds check, so i must lie within what the last update wrote.
    uint32_t word(CCArmatureDisplay* display, size_t i) {
        uint32_t w = 0;
        std::memcpy(&w, display->getMaterialData()->getBuffer() + i * 4, 4);
        return w;
    }
};

// Follows reference counts to show who holds a texture: the atlas data holds one reference and
// each sprite frame another. Frames are made when a texture is set while the atlas has regions
// without frames, and they stay on their first texture until a null texture drops them.
TEST_F(DragonBonesAdaptorTest, TextureDataMakesFramesAndHoldsItsTexture) {
    auto* atlas = BaseObject::borrowObject<CCTextureAtlasData>();
    Texture2D* early = makeTexture(1);
    atlas->setRenderTexture(early);  // before any region: no frame
    auto* a = static_cast<CCTextureData*>(atlas->createTexture());
    a->name = "A";
    a->region = {1, 2, 10, 20};
    auto* b = static_cast<CCTextureData*>(atlas->createTexture());
    b->name = "B";
    b->rotated = true;
    b->region = {30, 2, 10, 20};
    ASSERT_TRUE(atlas->addTexture(a));
    ASSERT_TRUE(atlas->addTexture(b));
    EXPECT_EQ(a->spriteFrame, nullptr);
    Texture2D* t1 = makeTexture(2);
    Texture2D* t2 = makeTexture(3);
    atlas->setRenderTexture(t1);
    EXPECT_EQ(early->getReferenceCount(), 1u);  // replaced: released
    // Setting the same texture again adds nothing: the count below is still 4, one for the test,
    // one for the atlas and two for the frames.
    atlas->setRenderTexture(t1);
    ASSERT_NE(a->spriteFrame, nullptr);
    EXPECT_EQ(a->spriteFrame->getRect(), engine::Rect(1, 2, 10, 20));
    // The region is 10 wide and 20 high, but b is stored turned, so its frame covers 20 by 10 on
    // the texture.
    EXPECT_EQ(b->spriteFrame->getRect(), engine::Rect(30, 2, 20, 10));
    EXPECT_TRUE(b->spriteFrame->isRotated());
    EXPECT_EQ(b->spriteFrame->getOriginalSize(), engine::Size(20, 10));
    // atlas + two frames
    EXPECT_EQ(t1->getReferenceCount(), 4u);
    // T1 then T2 keeps the frames on T1, each holding T1.
    atlas->setRenderTexture(t2);
    EXPECT_EQ(a->spriteFrame->getTexture(), t1);
    EXPECT_EQ(t1->getReferenceCount(), 3u);
    EXPECT_EQ(t2->getReferenceCount(), 2u);
    // Null between makes new frames on T2.
    atlas->setRenderTexture(nullptr);
    drain();  // the frames were handed out autoreleased
    EXPECT_EQ(a->spriteFrame, nullptr);
    EXPECT_EQ(t1->getReferenceCount(), 1u);
    EXPECT_EQ(t2->getReferenceCount(), 1u);
    atlas->setRenderTexture(t2);
    EXPECT_EQ(a->spriteFrame->getTexture(), t2);
    atlas->returnToPool();
    // Returning the atlas data drops its frames and its texture reference; draining completes the
    // frames' autoreleases, so that only the test's reference is left.
    drain();
    EXPECT_EQ(t2->getReferenceCount(), 1u);
    for (Texture2D* t : {early, t1, t2}) t->release();
}

// Runs the Python model of the setup pose and keys each vertex by slot path and index, such as
// "hand/sword#0", with its x, y, u and v. The moves are bone rotations in degrees, such as
// "body=10,arm=30". A run that prints no vertex lines gives an empty map, which expectHeroVertices
// reports.
std::map<std::string, std::vector<double>> heroVertices(const std::string& moves = "") {
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
    auto run = testsupport::spawn({"python3", dir + "dragonbones-runtime/setup_pose.py",
                                   dir + "data/dragonbones/hero.json", dir + "data/dragonbones/hero_tex.json", "hero",
                                   moves});
    std::map<std::string, std::vector<double>> out;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, path;
        int index = 0;
        fields >> kind >> path;
        if (kind != "vertex") continue;
        fields >> index;
        std::vector<double> v(4);
        for (double& x : v) fields >> x;
        out[path + "#" + std::to_string(index)] = v;
    }
    return out;
}

// Drawing order: torso, cape (normal), sleeve, glow (add), shade
// (multiply), sword inside hand (normal).
void expectHeroVertices(const std::map<std::string, std::vector<double>>& want) {
    ASSERT_FALSE(want.empty()) << "python3 oracle failed";
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    const char* order[] = {"torso", "cape", "sleeve", "glow", "shade", "hand/sword"};
    // Vertices per slot in that order; the sleeve is a mesh of three. The running sums give the
    // first vertex of each slot, which other tests use as plain indices: cape 4, sleeve 8, glow
    // 11, shade 15, sword 19, and 23 in all.
    const int counts[] = {4, 4, 3, 4, 4, 4};
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    size_t at = 0;
    for (int s = 0; s < 6; ++s) {
        for (int i = 0; i < counts[s]; ++i, ++at) {
            auto found = want.find(std::string(order[s]) + "#" + std::to_string(i));
            ASSERT_NE(found, want.end()) << order[s] << " " << i;
            const auto& w = found->second;
            const Vertex& v = vertices[at];
            const float got[4] = {v.x, v.y, v.u, v.v};
            for (int k = 0; k < 4; ++k) {
                // The tolerance is absolute up to a size of 1 and relative above it: an expected
                // 200 may be off by 0.002.
                EXPECT_NEAR(got[k], w[size_t(k)], 1e-5 * std::fmax(1.0, std::fabs(w[size_t(k)])))
                    << order[s] << " vertex " << i << " field " << k;
            }
        }
    }
    EXPECT_EQ(manager->getVB().length(), at * sizeof(Vertex));
}

TEST_F(DragonBonesAdaptorTest, HeroRendersItsSetupPoseAsTheOraclePredicts) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    ASSERT_NE(display, nullptr);
    display->setDebugBonesEnabled(true);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(1.0f / 60);
    expectHeroVertices(heroVertices());
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    // Segments: [torso cape sleeve] normal, glow add, shade multiply, sword normal.
    ASSERT_EQ(word(display, 0), 4u);
    // Neighbouring slots that share texture and blend mode become one segment, hence 15 indices
    // for two quads and the three-cornered sleeve. The sword is normal again but gets its own
    // segment, because merging it with the first would draw it before the glow and the shade it
    // has to follow.
    const uint32_t segments[4][4] = {
        {7, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 6 + 6 + 3},
        {7, GL_SRC_ALPHA, GL_ONE, 6},
        {7, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, 6},
        {7, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 6},
    };
    for (size_t k = 0; k < 4; ++k) {
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(word(display, 2 + 4 * k + j), segments[k][j]) << k << "," << j;
    }
    // The glow slot's alpha 0.5 gives the byte 127.
    EXPECT_EQ(vertices[11].a, 127);
    EXPECT_EQ(vertices[11].r, 255);
    // Debug bones: 3 bones, arm of length 0 drawn 5 long along its x axis.
    float debug[13];
    // Thirteen floats: a leading count, then a start and an end point, four floats, for each of
    // the three bones.
    std::memcpy(debug, display->getDebugData()->getBuffer(), sizeof debug);
    EXPECT_EQ(debug[0], 12.0f);
    // The arm is the third bone, so the count and two bones of four floats come before it: index
    // 9.
    const float* arm = debug + 1 + 2 * 4;
    EXPECT_NEAR(std::hypot(arm[2] - arm[0], arm[3] - arm[1]), 0.5f * 5.0f, 1e-4);  // arm's x axis is 0.5 long
    texture->release();
}

// The oracle's drawing of "hero" after a playback script, in draw order.
struct HeroDrawing {
    struct Draw {
        std::string path, blend;
        uint32_t indices = 0;
        int rgba[4] = {};
        std::vector<std::vector<double>> vertices;  // x y u v
    };
    std::vector<Draw> draws;
    std::vector<std::pair<std::string, uint32_t>> segments;  // blend, index count
};

// Runs the model with a playback script and sorts its lines by their first word. Vertices are
// collected per path, and a draw line copies those gathered so far, so the model has to print a
// slot's vertices before its draw line; otherwise the draw has none.
HeroDrawing heroDrawing(const std::string& playback) {
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
    auto run = testsupport::spawn({"python3", dir + "dragonbones-runtime/setup_pose.py",
                                   dir + "data/dragonbones/hero.json", dir + "data/dragonbones/hero_tex.json", "hero", "",
                                   playback});
    HeroDrawing out;
    std::map<std::string, std::vector<std::vector<double>>> vertices;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "vertex") {
            std::string path;
            int index = 0;
            std::vector<double> v(4);
            fields >> path >> index;
            for (double& x : v) fields >> x;
            vertices[path].push_back(v);
        } else if (kind == "draw") {
            HeroDrawing::Draw draw;
            fields >> draw.path >> draw.blend >> draw.indices;
            for (int& c : draw.rgba) fields >> c;
            draw.vertices = vertices[draw.path];
            out.draws.push_back(draw);
        } else if (kind == "segment") {
            std::pair<std::string, uint32_t> segment;
            fields >> segment.first >> segment.second;
            out.segments.push_back(segment);
        }
    }
    return out;
}

// "walk" played and rendered by one manager update of 0, 6 or 12 frames
// (30 per second): bones, slot order, the torso's display switch and red
// tint, and the meshes' deform offsets all reach the drawn vertices.
class DragonBonesWalkFrameTest : public DragonBonesAdaptorTest, public ::testing::WithParamInterface<int> {};

// The model and the engine get the same time in one step. Frame 6 gives 6 / 30 = 0.2 seconds and
// the script "play:walk;adv:0.2". Frame 0 checks that the first pose of the animation shows
// without any time passing.
TEST_P(DragonBonesWalkFrameTest, WalkRendersThePoseThePlaybackModelPredicts) {
    const int frame = GetParam();
    const float seconds = float(frame) / 30;
    std::ostringstream script;
    script << "play:walk;adv:" << double(seconds);
    const HeroDrawing want = heroDrawing(script.str());
    ASSERT_FALSE(want.draws.empty()) << "python3 oracle failed";
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    ASSERT_NE(display, nullptr);
    display->getAnimation()->play("walk");
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(seconds);
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    size_t at = 0;
    for (const auto& draw : want.draws) {
        for (size_t i = 0; i < draw.vertices.size(); ++i, ++at) {
            const auto& w = draw.vertices[i];
            const Vertex& v = vertices[at];
            const float got[4] = {v.x, v.y, v.u, v.v};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(got[k], w[size_t(k)], 1e-5 * std::fmax(1.0, std::fabs(w[size_t(k)])))
                    << draw.path << " vertex " << i << " field " << k;
            }
            const int rgba[4] = {v.r, v.g, v.b, v.a};
            for (int k = 0; k < 4; ++k) EXPECT_EQ(rgba[k], draw.rgba[k]) << draw.path << " colour " << k;
        }
    }
    EXPECT_EQ(manager->getVB().length(), at * sizeof(Vertex));
    const std::map<std::string, std::pair<uint32_t, uint32_t>> blends = {
        {"normal", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"add", {GL_SRC_ALPHA, GL_ONE}},
        {"multiply", {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA}},
        {"screen", {GL_ONE, GL_ONE_MINUS_SRC_COLOR}},
    };
    ASSERT_EQ(word(display, 0), want.segments.size());
    for (size_t k = 0; k < want.segments.size(); ++k) {
        const auto& blend = blends.at(want.segments[k].first);
        const uint32_t record[4] = {7, blend.first, blend.second, want.segments[k].second};
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(word(display, 2 + 4 * k + j), record[j]) << k << "," << j;
    }
    texture->release();
}

INSTANTIATE_TEST_SUITE_P(Frames, DragonBonesWalkFrameTest, ::testing::Values(0, 6, 12));

// Turning bones moves the unweighted mesh on "body", the weighted mesh on
// both bones, and the child armature shown by a slot of "arm".
TEST_F(DragonBonesAdaptorTest, MovedBonesMoveMeshesAndTheChildArmature) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    const float kDegree = float(M_PI / 180);
    Armature* armature = display->getArmature();
    // Offsets are in radians, while the model takes degrees. Changing an offset does not mark the
    // bone by itself; invalidUpdate makes the next update work out its transform again, even with
    // no time passing.
    armature->getBone("body")->offset.rotation = 10 * kDegree;
    armature->getBone("body")->invalidUpdate();
    manager->update(0);
    expectHeroVertices(heroVertices("body=10"));
    armature->getBone("arm")->offset.rotation = 30 * kDegree;
    armature->getBone("arm")->invalidUpdate();
    manager->update(0);
    expectHeroVertices(heroVertices("body=10,arm=30"));
    // The child armature's display maps its points through the parent slot.
    CCArmatureDisplay* prop = static_cast<CCArmatureDisplay*>(armature->getSlot("hand")->getChildArmature()->getProxy());
    EXPECT_EQ(prop->getRootDisplay(), display);
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    engine::Vec2 corner = prop->convertToRootSpace(engine::Vec2(0, 0));
    // The sword's pivot is its centre: its quad starts 4 left, 20 down.
    engine::Vec2 swordStart = prop->convertToRootSpace(engine::Vec2(-4, -20));
    // Vertex 19 is the sword's first: 4 + 4 + 3 + 4 + 4 vertices are drawn before it.
    EXPECT_NEAR(swordStart.x, vertices[19].x, 1e-4);
    EXPECT_NEAR(swordStart.y, vertices[19].y, 1e-4);
    EXPECT_NE(corner, engine::Vec2(0, 0));
    texture->release();
}

// The sleeve's middle vertex weighted 0.25 on "body" and 0.75 on "arm",
// both bones turned, with and without deform offsets: each pair's bone,
// position, offset and weight reach the drawn vertex.
TEST_F(DragonBonesAdaptorTest, ATwoBoneVertexTakesEachPairsOwnBoneAndWeight) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = CCFactory::getFactory();
    std::string hero = readFixture("hero.json");
    // For each vertex the list holds a count and then that many pairs of bone number and weight,
    // so 2, 1, 0.5, 2, 0.5 is the middle vertex on bones 1 and 2. Equal weights would hide a
    // mix-up of the two bones, so the copy in memory gets uneven ones.
    const std::string even = "\"weights\": [1, 1, 1, 2, 1, 0.5, 2, 0.5, 1, 2, 1]";
    const size_t at = hero.find(even);
    ASSERT_NE(at, std::string::npos);
    hero.replace(at, even.size(), "\"weights\": [1, 1, 1, 2, 1, 0.25, 2, 0.75, 1, 2, 1]");
    const std::string atlas = readFixture("hero_tex.json");
    ASSERT_NE(factory->parseDragonBonesData(hero.data(), hero.size()), nullptr);
    ASSERT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "hero_tex"), nullptr);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    ASSERT_NE(display, nullptr);
    Armature* armature = display->getArmature();
    Bone* body = armature->getBone("body");
    Bone* arm = armature->getBone("arm");
    const float kDegree = float(M_PI / 180);
    body->offset.rotation = 10 * kDegree;
    arm->offset.rotation = 30 * kDegree;
    body->invalidUpdate();
    arm->invalidUpdate();
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    // Pairs in the weight's order: (bone, x, y in its bind space) of the
    // sleeve's four (the file binds "arm" at x = -10).
    struct Pair {
        Bone* bone;
        double x, y;
    };
    // Four pairs for three vertices, since the middle one appears once per bone. Its point is (0,
    // 16) for the body and, with the arm bound at x = -10, (10, 16) for the arm.
    const Pair pairs[4] = {{body, 0, 0}, {body, 0, 16}, {arm, 10, 16}, {arm, 4, 4}};
    // The second set has eight numbers, an x and a y for each pair and not for each vertex. The
    // empty set stands for no deform at all.
    const std::vector<float> offsets[] = {{}, {1, -2, 3, 5, -7, 11, 13, 17}};
    for (const std::vector<float>& offset : offsets) {
        DeformVertices& deform = armature->getSlot("sleeve")->getDeformVertices();
        deform.vertices = offset;
        // The slot learns of the new offsets through this flag, since they are written straight
        // into the vector.
        deform.verticesDirty = true;
        manager->update(0);
        // Vertices: torso's 4, cape's 4, then the sleeve's 3.
        const auto* drawn = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer()) + 8;
        // Each vertex lists its pairs by index and weight. With offsets, the middle vertex mixes
        // the body's (0 + 3, 16 + 5) = (3, 21) at 0.25 with the arm's (10 - 7, 16 + 11) = (3, 27)
        // at 0.75, each taken through its own bone's matrix.
        const std::vector<std::vector<std::pair<int, double>>> vertices = {{{0, 1}}, {{1, 0.25}, {2, 0.75}}, {{3, 1}}};
        for (size_t v = 0; v < vertices.size(); ++v) {
            double x = 0, y = 0;
            for (const auto& [p, w] : vertices[v]) {
                const Matrix& m = pairs[p].bone->globalTransformMatrix;
                const double px = pairs[p].x + (offset.empty() ? 0 : offset[2 * size_t(p)]);
                const double py = pairs[p].y + (offset.empty() ? 0 : offset[2 * size_t(p) + 1]);
                x += w * (m.a * px + m.c * py + m.tx);
                y += w * (m.b * px + m.d * py + m.ty);
            }
            EXPECT_NEAR(drawn[v].x, x, 1e-4) << "vertex " << v << " offsets " << offset.size();
            // The bones' matrices have y pointing down and the drawn vertices have it pointing up.
            EXPECT_NEAR(drawn[v].y, -y, 1e-4) << "vertex " << v << " offsets " << offset.size();
        }
    }
    texture->release();
}

// A region stored turned: the quad has its shown size, and each corner's
// texture coordinate goes through the rotated mapping.
TEST_F(DragonBonesAdaptorTest, ARotatedRegionQuadIsSampledUpright) {
    Texture2D* texture = makeTexture(3);
    CCFactory* factory = CCFactory::getFactory();
    const std::string skeleton =
        R"({"name": "rot", "version": "5.5", "armature": [{"name": "rot", "bone": [{"name": "root"}],
            "slot": [{"name": "s", "parent": "root"}],
            "skin": [{"slot": [{"name": "s", "display": [{"name": "arm", "pivot": {"x": 0, "y": 0}}]}]}]}]})";
    std::string atlas = readFixture("hero_tex.json");
    ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
    // The atlas is registered under the skeleton's name "rot", because an armature looks up its
    // textures by the name of its data.
    ASSERT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "rot"), nullptr);
    ASSERT_NE(factory->buildArmatureDisplay("rot"), nullptr);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    ASSERT_EQ(manager->getVB().length(), 4 * sizeof(Vertex));
    const auto* v = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    // Region (64, 0) 32 x 16, shown 16 x 32; pivot at the top left.
    const float want[4][4] = {{0, -32, 0.5f, 0}, {16, -32, 0.5f, 0.125f}, {0, 0, 0.75f, 0}, {16, 0, 0.75f, 0.125f}};
    // Along the shown height u goes from 64 / 128 = 0.5 to 96 / 128 = 0.75, and along the shown
    // width v goes from 0 to 16 / 128 = 0.125: the two axes have changed places.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, want[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, want[i][3]) << i;
    }
    texture->release();
}

TEST_F(DragonBonesAdaptorTest, HiddenSlotsAndChildArmaturesDrawNothingOfTheirOwn) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    const size_t full = manager->getVB().length();
    Armature* armature = display->getArmature();
    armature->getSlot("glow")->setVisible(false);
    manager->update(0);
    EXPECT_EQ(manager->getVB().length(), full - 4 * sizeof(Vertex));
    EXPECT_EQ(word(display, 0), 3u);  // the add segment is gone
    // Word 7 is the source blend of the second segment, which is now the multiply one.
    EXPECT_EQ(word(display, 3 + 4), uint32_t(GL_DST_COLOR));
    // A hidden slot keeps its geometry and is skipped.
    armature->getSlot("glow")->setVisible(true);
    // An index of -1 leaves the slot with no display, so its texture data goes too. The glow is
    // back, so again just four vertices are missing.
    armature->getSlot("shade")->setDisplayIndex(-1);
    manager->update(0);
    EXPECT_EQ(manager->getVB().length(), full - 4 * sizeof(Vertex));
    EXPECT_EQ(armature->getSlot("shade")->getTextureData(), nullptr);
    // The child armature's own display never renders.
    auto* prop = static_cast<CCArmatureDisplay*>(armature->getSlot("hand")->getChildArmature()->getProxy());
    uint32_t before[2];
    std::memcpy(before, prop->getMaterialData()->getBuffer(), sizeof before);
    // Word 0 is the segment count: the sword's vertices go into the root display's segments.
    EXPECT_EQ(before[0], 0u);
    texture->release();
}

TEST_F(DragonBonesAdaptorTest, PremultipliedAlphaAndNodeColour) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    Slot* torso = display->getArmature()->getSlot("torso");
    ColorTransform color;
    color.redMultiplier = 1.0f;
    color.greenMultiplier = 128.0f / 255;
    color.blueMultiplier = 0.0f;
    // Colour parts are cut down to whole bytes, so the extra half keeps a rounding error in the
    // float product from giving 127 for 128.
    color.alphaMultiplier = 128.5f / 255;
    torso->setColorTransform(color);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    EXPECT_EQ(vertices[0].r, 255);
    EXPECT_EQ(vertices[0].g, 128);
    EXPECT_EQ(vertices[0].b, 0);
    EXPECT_EQ(vertices[0].a, 128);
    // The colour is now multiplied by the alpha of about one half: 255 becomes 128 and 128 becomes
    // 64, while the alpha byte stays 128.
    display->setOpacityModifyRGB(true);
    manager->update(0);
    // vertices still points to where the first update wrote. This relies on the redraw having the
    // same size, which gives the buffer no reason to move.
    EXPECT_EQ(vertices[0].r, 128);
    EXPECT_EQ(vertices[0].g, 64);
    EXPECT_EQ(vertices[0].a, 128);
    // Word 3 is the first segment's source blend. The colour already carries its alpha, so the
    // source factor must not apply it again.
    EXPECT_EQ(word(display, 3), uint32_t(GL_ONE));
    // The node's colour multiplies the slot's, so an alpha of 0 here brings the vertex alpha to 0.
    display->setColor(engine::Color4B(255, 255, 255, 0));
    manager->update(0);
    EXPECT_EQ(vertices[0].a, 0);
    texture->release();
}

TEST_F(DragonBonesAdaptorTest, DestroyFactoryClearsLiveArmaturesAndKeptObjectsStaySafe) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    display->retain();  // as a script object would
    Armature* armature = display->getArmature();
    auto* second = new CCFactory();  // a script's factory, on the shared instance
    MiddlewareManager::getInstance()->update(0);
    // Without draining, references waiting for autorelease would still be counted. The two left
    // are the test's and the one that destroyFactory drops below.
    drain();
    EXPECT_EQ(display->getReferenceCount(), 2u);
    CCFactory::destroyFactory();
    EXPECT_FALSE(CCFactory::isInit());
    EXPECT_EQ(display->getArmature(), nullptr);
    EXPECT_EQ(display->getReferenceCount(), 1u);
    // The armature may still be read because the pool keeps returned objects until TearDown clears
    // it.
    EXPECT_TRUE(armature->isInPool());
    // Later calls touch nothing of the deleted instance.
    display->dispose(true);
    EXPECT_EQ(display->getAnimation(), nullptr);
    EXPECT_EQ(display->getRootDisplay(), display);
    EXPECT_EQ(display->convertToRootSpace(engine::Vec2(3, 4)), engine::Vec2(3, 4));
    display->dbUpdate();
    MiddlewareManager::getInstance()->update(0);
    // The second factory has lost the shared instance, so building gives null; add and update
    // below have to return quietly too.
    EXPECT_EQ(second->buildArmatureDisplay("hero"), nullptr);
    second->add(nullptr);
    second->update(0.1f);
    EXPECT_EQ(CCFactory::getClock(), nullptr);
    delete second;
    display->release();
    texture->release();
}

TEST_F(DragonBonesAdaptorTest, FilesLoadByTheirPaths) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = CCFactory::getFactory();
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/data/dragonbones/";
    DragonBonesData* data = factory->loadDragonBonesData(dir + "hero.json", "hero");
    ASSERT_NE(data, nullptr);
    // The name is already registered, so the same object comes back and not a second copy.
    EXPECT_EQ(factory->loadDragonBonesData(dir + "hero.json", "hero"), data);
    EXPECT_EQ(factory->loadDragonBonesData(dir + "missing.json", "other"), nullptr);
    TextureAtlasData* atlas = factory->loadTextureAtlasData(dir + "hero_tex.json", "hero_tex");
    ASSERT_NE(atlas, nullptr);
    // The image path is resolved against the folder of the atlas file.
    EXPECT_EQ(atlas->imagePath, dir + "hero_tex.png");
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero_tex", 7), nullptr);  // no texture yet
    static_cast<CCTextureAtlasData*>(atlas)->setRenderTexture(texture);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("hero_tex", 7), atlas);
    // Removal takes the data out of the factory without returning it to the pool, so the test does
    // that itself below.
    factory->removeTextureAtlasDataByIndex("hero_tex", 7);
    EXPECT_EQ(factory->getTextureAtlasData("hero_tex"), nullptr);
    atlas->returnToPool();
    EXPECT_TRUE(atlas->isInPool());
    // Text under 6 characters is JSON text; never registered.
    EXPECT_EQ(factory->parseDragonBonesDataOnly("{}"), nullptr);
    EXPECT_EQ(factory->getSoundEventManager() != nullptr, true);
    texture->release();
}

}  // namespace

namespace {

// A 64 x 32 region at the origin of a 128 x 128 texture, and a mesh of 10
// vertices, shown by one slot in turn.
TEST_F(DragonBonesAdaptorTest, SlotGeometryFollowsTheDisplayedFrame) {
    Texture2D* texture = makeTexture(5);
    CCFactory* factory = CCFactory::getFactory();
    std::string vertices, uvs, triangles;
    // Vertex i lies at (2i, 0) or, when i is odd, at (2i, 4), with u = i / 10 and v = 0 or 1.
    // Vertex 3 is thus (6, 4) with u 0.3 and v 1.
    for (int i = 0; i < 10; ++i) {
        vertices += std::string(i ? "," : "") + std::to_string(i * 2) + "," + std::to_string(i % 2 * 4);
        uvs += std::string(i ? "," : "") + std::to_string(i / 10.0) + "," + std::to_string(i % 2);
    }
    for (int i = 0; i < 8; ++i) triangles += std::string(i ? "," : "") + std::to_string(i) + "," +
                                             std::to_string(i + 1) + "," + std::to_string(i + 2);
    const std::string skeleton =
        R"({"name": "geo", "version": "5.5", "armature": [{"name": "geo", "bone": [{"name": "root"}],
            "slot": [{"name": "s", "parent": "root", "displayIndex": 1}],
            "skin": [{"slot": [{"name": "s", "display": [{"name": "q", "pivot": {"x": 0, "y": 1}},
              {"type": "mesh", "name": "m", "path": "q", "vertices": [)" +
        vertices + R"(], "uvs": [)" + uvs + R"(], "triangles": [)" + triangles + R"(]}]}]}]}]})";
    const std::string atlas =
        R"({"name": "geo", "imagePath": "geo.png", "width": 128, "height": 128,
            "SubTexture": [{"name": "q", "x": 0, "y": 0, "width": 64, "height": 32}]})";
    ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
    ASSERT_NE(factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "geo"), nullptr);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("geo");
    ASSERT_NE(display, nullptr);
    CCSlot* slot = CCSlot::from(display->getArmature()->getSlot("s"));
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    EXPECT_EQ(slot->_vertexCount, 10u);
    ASSERT_EQ(slot->_indexCount, 24u);
    // The triangles as written, drawn from the vertex base, from one copy
    // that a second armature of the data shares.
    const auto* drawnIndices = reinterpret_cast<const uint16_t*>(manager->getIB().getBuffer());
    // i / 3 is the triangle and i % 3 the corner: index 5 is corner 2 of triangle 1, vertex 3.
    for (uint16_t i = 0; i < 24; ++i) {
        EXPECT_EQ(slot->_indices[i], i / 3 + i % 3) << i;
        EXPECT_EQ(drawnIndices[i], i / 3 + i % 3) << i;
    }
    CCArmatureDisplay* second = factory->buildArmatureDisplay("geo");
    ASSERT_NE(second, nullptr);
    manager->update(0);
    // Compares pointers, not contents: both slots use the same index array, so drawing must not
    // write the vertex base into it.
    EXPECT_EQ(CCSlot::from(second->getArmature()->getSlot("s"))->_indices, slot->_indices);
    // The second armature's indices start at 24, and each is raised by 10: 10 + 1 + 2 = 13.
    EXPECT_EQ(drawnIndices[24 + 5], 10 + 5 / 3 + 5 % 3);  // after the first armature's 10 vertices
    second->dispose();
    manager->update(0);
    EXPECT_FLOAT_EQ(slot->_localVertices[3].x, 6);
    EXPECT_FLOAT_EQ(slot->_localVertices[3].y, -4);
    // Mesh coordinates are relative to the region and are scaled to the texture: 0.3 * 64 / 128 =
    // 0.15, and v 1 becomes 32 / 128 = 0.25.
    EXPECT_FLOAT_EQ(slot->_localVertices[3].u, 0.3f * 64 / 128);
    EXPECT_FLOAT_EQ(slot->_localVertices[3].v, 32.0f / 128);

    slot->setDisplayIndex(0);
    manager->update(0);
    ASSERT_EQ(slot->_vertexCount, 4u);
    // Corners in the order bottom left, bottom right, top left, top right, with y pointing up and
    // v pointing down: the bottom row has y = 0 and v = 0.25.
    const float quad[4][4] = {{0, 0, 0, 0.25f}, {64, 0, 0.5f, 0.25f}, {0, 32, 0, 0}, {64, 32, 0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(slot->_localVertices[i].x, quad[i][0]) << i;
        EXPECT_FLOAT_EQ(slot->_localVertices[i].y, quad[i][1]) << i;
        EXPECT_FLOAT_EQ(slot->_localVertices[i].u, quad[i][2]) << i;
        EXPECT_FLOAT_EQ(slot->_localVertices[i].v, quad[i][3]) << i;
    }
    const uint16_t quadIndices[6] = {0, 1, 2, 1, 3, 2};
    EXPECT_EQ(slot->_indexCount, 6u);
    EXPECT_EQ(std::memcmp(slot->_indices, quadIndices, sizeof quadIndices), 0);
    // Pivot (0, 1) is the picture's bottom left: the quad sits on the origin.
    const auto* drawn = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    EXPECT_FLOAT_EQ(drawn[3].x, 64);
    EXPECT_FLOAT_EQ(drawn[3].y, 32);

    // Going back to the mesh must fill all ten vertices again after the quad used only four.
    slot->setDisplayIndex(1);
    manager->update(0);
    EXPECT_EQ(slot->_vertexCount, 10u);
    EXPECT_FLOAT_EQ(slot->_localVertices[9].x, 18);
    texture->release();
}

}  // namespace

namespace {

TEST_F(DragonBonesAdaptorTest, ReplacedTextureReferencesAndAShownDisplay) {
    Texture2D* texture = makeTexture(7);
    CCFactory* factory = loadHero(texture);
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    Armature* armature = display->getArmature();
    Texture2D* first = makeTexture(1);
    Texture2D* second = makeTexture(2);
    // The armature holds a reference to its replaced texture and gives it up when another texture
    // or null takes its place.
    armature->setReplacedTexture(first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    armature->setReplacedTexture(second);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    EXPECT_EQ(armature->getReplacedTexture(), second);
    armature->setReplacedTexture(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    armature->setReplacedTexture(first);

    // A display bound to another armature, shown by the torso slot: the
    // torso's quad gives way to that armature's sword.
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    manager->update(0);
    const size_t before = manager->getVB().length();
    CCArmatureDisplay* loose = factory->buildArmatureDisplay("prop");
    manager->update(0);
    ASSERT_EQ(word(loose, 0), 1u);  // drawn alone while on the clock
    Slot* torso = armature->getSlot("torso");
    // Shown by a slot, the armature becomes a child: it leaves the clock, since the parent now
    // advances it, and its display reports the hero's as root.
    EXPECT_TRUE(torso->setDisplay(loose, DisplayType::Armature));
    EXPECT_FALSE(CCFactory::getClock()->contains(loose->getArmature()));
    manager->update(0);
    EXPECT_EQ(torso->getDisplay(), static_cast<void*>(loose));
    EXPECT_EQ(armature->getSlotByDisplay(loose), torso);
    EXPECT_EQ(armature->getBoneByDisplay(loose), armature->getBone("body"));
    EXPECT_EQ(manager->getVB().length(), before);  // 4 torso vertices became 4 sword vertices
    EXPECT_EQ(loose->getRootDisplay(), display);
    const auto* vertices = reinterpret_cast<const Vertex*>(manager->getVB().getBuffer());
    EXPECT_FLOAT_EQ(vertices[0].u, 48.0f / 128);  // the sword region, not the torso's

    // Clearing the armature gives the replaced texture back.
    display->dispose(true);
    // dispose only queues the armature; it is this update that returns it to the pool, where it
    // lets go of the replaced texture.
    manager->update(0);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    first->release();
    second->release();
    texture->release();
}

}  // namespace
