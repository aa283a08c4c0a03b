// libFuzzer targets over the DragonBones runtime's parsers, one per build of
// this file (DRAGONBONES_FUZZ_READER: 0 skeleton JSON, 1 binary container,
// 2 atlas JSON). Whatever parses is walked field by field (the tests'
// canonical dump), every armature of it is built (child armatures too) and
// everything is returned to the pool.
#include "engine/dragonbones-runtime/DataParser.h"
#include "tests/dragonbones-runtime/DataDump.h"
#include "tests/dragonbones-runtime/PlainParts.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzTexture : public dragonBones::TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(FuzzTexture)
};

class FuzzAtlas : public dragonBones::TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(FuzzAtlas)
public:
    dragonBones::TextureData* createTexture() const override { return borrowObject<FuzzTexture>(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const char* raw = reinterpret_cast<const char*>(bytes);
#if DRAGONBONES_FUZZ_READER == 2
    FuzzAtlas* atlas = dragonBones::BaseObject::borrowObject<FuzzAtlas>();
    if (dragonBones::JSONDataParser().parseTextureAtlasData(raw, size, *atlas, 0.0f)) {
        size_t area = 0;
        for (const auto& entry : atlas->textures) {
            area += size_t(entry.second->region.width * entry.second->region.height);
        }
        volatile size_t sink = area;
        (void)sink;
    }
    atlas->returnToPool();
#else
#if DRAGONBONES_FUZZ_READER == 1
    dragonBones::DragonBonesData* data = dragonBones::BinaryDataParser().parseDragonBonesData(raw, size, 1.0f);
#else
    dragonBones::DragonBonesData* data = dragonBones::JSONDataParser().parseDragonBonesData(raw, size, 1.0f);
#endif
    if (data) {
        volatile size_t sink = dragonBones::dumpData(data).size();
        (void)sink;
        static auto* factory = new dragonBones::plain::PlainFactory();
        factory->addDragonBonesData(data, "fuzz");
        for (const std::string& name : data->armatureNames) {
            if (dragonBones::Armature* armature = factory->buildArmature(name, "fuzz")) {
                armature->returnToPoolUnchecked();
            }
        }
        factory->removeDragonBonesData("fuzz");
        factory->proxies.clear();
    }
#endif
    return 0;
}
