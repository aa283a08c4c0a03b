#pragma once
// What the GL implementation offers: its vendor, renderer and version, a few
// limits and which extensions are present, in fields and in a value map under
// "gl.*" keys. Read once from the current GL context.
// Threads: created on the main thread with a GL context current; afterwards
// any thread may read it, since nothing changes.

#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"

#include <string>

namespace engine {

class Configuration : public Ref {
public:
    // The process's configuration, read from GL on the first call (which must
    // come from the main thread with a context current). Null when it cannot
    // be allocated.
    static Configuration* getInstance();

    // getInstance is the one the engine uses; tests make their own.
    Configuration();
    ~Configuration() override;

    // Reads the strings, limits and extensions of the current GL context and
    // the build information.
    void gatherGPUInfo();
    // Sets every extension flag by a substring search of the extension
    // string (null or empty: none).
    void setExtensions(const char* extensions);

    bool supportsPVRTC() const { return _supportsPVRTC; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    // ETC1 textures are never used here, whatever the driver offers.
    bool supportsETC() const { return false; }

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }

    // Value::Null when the key is not set.
    const Value& getValue(const std::string& key) const;
    const ValueMap& getValueMap() const { return _valueDict; }

private:
    int _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    // A copy: the driver's pointer lives only as long as its context.
    std::string _glExtensions;
    ValueMap _valueDict;
};

} // namespace engine
