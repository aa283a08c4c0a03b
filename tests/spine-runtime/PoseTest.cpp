/*
 * Compares the runtime's float results with numbers that a Python script works out from the same
 * mini.json and mini.atlas. The fixture runs the script before each test and parses its output
 * into oracle_, which holds bones by name and vertices by skin, slot and entry name. Each test
 * then loads its own data, builds a skeleton on it and checks the world transforms or vertices
 * through expectNear. The skeleton is disposed before Loaded goes out of scope, because Loaded
 * owns the data under it.
 */
#include "tests/spine-runtime/SpineTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>

using namespace spinetest;

namespace {

// float32 against float64: relative beyond magnitude 1.
void expectNear(double expected, double actual, const std::string& what) {
    // The limit is 1e-5 up to magnitude 1 and grows with the expected value above it: 200 allows
    // 0.002, while 0.01 still allows 1e-5. A NaN result fails, since a comparison with NaN is
    // false.
    EXPECT_LE(std::fabs(expected - actual), 1e-5 * std::max(1.0, std::fabs(expected)))
        << what << ": expected " << expected << ", got " << actual;
}

class SpinePose : public testing::Test {
protected:
    void SetUp() override {
        auto run = testsupport::spawn({"python3", std::string(ENGINE_SOURCE_DIR) + "/tests/spine-runtime/spine_pose_oracle.py",
                                       dataPath("mini.json"), dataPath("mini.atlas")});
        // A fatal failure in SetUp makes googletest skip the test body, so no test reads an
        // oracle_ that was not filled.
        ASSERT_EQ(run.status, 0);
        oracle_.Parse(run.out.c_str());
        ASSERT_FALSE(oracle_.HasParseError());
    }

    void expectVertices(const std::string& key, const float* actual, int count) {
        ASSERT_TRUE(oracle_["vertices"].HasMember(key.c_str())) << key;
        const rapidjson::Value& expected = oracle_["vertices"][key.c_str()];
        // count is in floats, two per vertex, so a region passes 8. The assertion leaves only this
        // helper, before the loop could index past the expected list.
        ASSERT_EQ(int(expected.Size()), count) << key;
        for (int i = 0; i < count; ++i) {
            expectNear(expected[unsigned(i)].GetDouble(), actual[i], key + "[" + std::to_string(i) + "]");
        }
    }

    rapidjson::Document oracle_;
};

TEST_F(SpinePose, BoneWorldTransformsOfTheSetupPose) {
    Loaded loaded(readAll(dataPath("mini.json")));
    ASSERT_TRUE(loaded.data) << loaded.error;
    spSkeleton* skeleton = spSkeleton_create(loaded.data);
    // The first pass reads the transforms as creation left them, with no update call before it.
    // The second reads them after the pose was changed and put back.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < skeleton->boneCount; ++i) {
            const spBone* bone = skeleton->bones[i];
            const rapidjson::Value& expected = oracle_["bones"][bone->data->name];
            // This is the script's order, one matrix row after the other with its translation
            // last, so indexes 2 and 5 are the world position.
            const float actual[] = {bone->m00, bone->m01, bone->worldX, bone->m10, bone->m11, bone->worldY};
            for (unsigned k = 0; k < 6; ++k) {
                expectNear(expected[k].GetDouble(), actual[k], std::string(bone->data->name) + "[" + std::to_string(k) + "]");
            }
        }
        // A changed pose and the setup pose again give the same world.
        spSkeleton_findBone(skeleton, "torso")->rotation = 70;
        spSkeleton_updateWorldTransform(skeleton);
        // Shows that the rotation really moved the head. Without this, a setter or update that did
        // nothing would let the second pass succeed.
        EXPECT_GT(std::fabs(spSkeleton_findBone(skeleton, "head")->worldX - 23.5867f), 1.0f);
        spSkeleton_setBonesToSetupPose(skeleton);
        spSkeleton_updateWorldTransform(skeleton);
    }
    spSkeleton_dispose(skeleton);
}

TEST_F(SpinePose, RegionAndMeshWorldVertices) {
    Loaded loaded(readAll(dataPath("mini.json")));
    ASSERT_TRUE(loaded.data) << loaded.error;
    spSkeleton* skeleton = spSkeleton_create(loaded.data);
    float world[64];
    int checked = 0;
    for (int s = 0; s < loaded.data->skinsCount; ++s) {
        const spSkin* skin = loaded.data->skins[s];
        for (int e = 0; e < skin->entriesCount; ++e) {
            const spSkinEntry& entry = skin->entries[e];
            spSlot* slot = skeleton->slots[entry.slotIndex];
            std::string key = std::string(skin->name) + "/" + slot->data->name + "/" + entry.name;
            if (entry.attachment->type == SP_ATTACHMENT_REGION) {
                spRegionAttachment_computeWorldVertices(reinterpret_cast<const spRegionAttachment*>(entry.attachment),
                                                        slot->bone, world, 0, 2);
                expectVertices(key, world, 8);
                ++checked;
            } else if (entry.attachment->type == SP_ATTACHMENT_MESH) {
                auto* mesh = reinterpret_cast<const spVertexAttachment*>(entry.attachment);
                int length = mesh->worldVerticesLength;
                // The deform below is set on the slot, not on the mesh, so the slot has to show
                // this mesh first.
                spSlot_setAttachment(slot, entry.attachment);
                spVertexAttachment_computeWorldVertices(mesh, slot, 0, length, world, 0, 2);
                expectVertices(key, world, length);
                // A deform set by hand: positions unweighted, offsets weighted.
                int deformLength = spVertexAttachment_deformLength(mesh);
                std::vector<float> deform(static_cast<size_t>(deformLength), 0.0f);
                for (int i = 0; i < deformLength; ++i) {
                    // For i = 0 a weighted mesh gets the offset 0.125, while an unweighted
                    // coordinate of 4 becomes the position 4.25. The "+deform" values of the
                    // script rest on the same formula, so both have to change together.
                    deform[size_t(i)] = mesh->bones ? 0.125f * float(i + 1) : mesh->vertices[i] + 0.25f * float(i + 1);
                }
                spSlot_setDeform(slot, deform.data(), deformLength);
                spVertexAttachment_computeWorldVertices(mesh, slot, 0, length, world, 0, 2);
                expectVertices(key + "+deform", world, length);
                // A deform of another length is not this attachment's.
                spSlot_setDeform(slot, deform.data(), deformLength - 2);
                spVertexAttachment_computeWorldVertices(mesh, slot, 0, length, world, 0, 2);
                expectVertices(key, world, length);
                // Part of the vertices, from a start vertex, into a stride.
                float strided[64] = {};
                spSlot_setDeform(slot, nullptr, 0);
                // Skips the first vertex (two floats) and writes from index 1 in steps of 5. For v
                // = 0 the pair lands in strided[1] and strided[2] and must equal world[2] and
                // world[3], which still hold the undeformed result.
                spVertexAttachment_computeWorldVertices(mesh, slot, 2, length - 2, strided, 1, 5);
                for (int v = 0; v < length / 2 - 1; ++v) {
                    EXPECT_EQ(strided[1 + v * 5], world[2 + v * 2]) << key << " vertex " << v + 1;
                    EXPECT_EQ(strided[2 + v * 5], world[3 + v * 2]) << key << " vertex " << v + 1;
                }
                ++checked;
            }
        }
    }
    // torso, arm, head, brim, arm-alt; cape, belly, linked cape.
    EXPECT_EQ(checked, 8);
    spSkeleton_dispose(skeleton);
}

TEST_F(SpinePose, FlipsMirrorTheWholeSkeleton) {
    Loaded loaded(readAll(dataPath("mini.json")));
    ASSERT_TRUE(loaded.data) << loaded.error;
    spSkeleton* skeleton = spSkeleton_create(loaded.data);
    // Mirroring happens before the skeleton's position is added, so a bone at x = 10 ends at 5 -
    // 10 = -5. The first matrix row changes sign and the second keeps it.
    skeleton->flipX = 1;
    skeleton->x = 5;
    spSkeleton_updateWorldTransform(skeleton);
    for (int i = 0; i < skeleton->boneCount; ++i) {
        const spBone* bone = skeleton->bones[i];
        const rapidjson::Value& expected = oracle_["bones"][bone->data->name];
        expectNear(5 - expected[2].GetDouble(), bone->worldX, std::string(bone->data->name) + " x");
        expectNear(expected[5].GetDouble(), bone->worldY, std::string(bone->data->name) + " y");
        expectNear(-expected[0].GetDouble(), bone->m00, std::string(bone->data->name) + " a");
        expectNear(expected[3].GetDouble(), bone->m10, std::string(bone->data->name) + " c");
    }
    spSkeleton_dispose(skeleton);
}

} // namespace
