#pragma once
// The native handle of a texture that lives on the script side: its pixel
// size, the scripts' own index of it (copied into material records), and a
// callback through which native code asks the scripts to change its
// sampling parameters. Main thread only.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>

namespace engine::middleware {

class Texture2D : public engine::Ref {
public:
    struct TexParams {
        uint32_t minFilter;
        uint32_t magFilter;
        uint32_t wrapS;
        uint32_t wrapT;
    };
    // (real texture index, minFilter, magFilter, wrapS, wrapT)
    using TexParamCallback = std::function<void(int32_t, uint32_t, uint32_t, uint32_t, uint32_t)>;

    Texture2D() = default;
    ~Texture2D() override = default;

    int32_t getPixelsWide() const { return _pixelsWide; }
    void setPixelsWide(int32_t wide) { _pixelsWide = wide; }
    int32_t getPixelsHigh() const { return _pixelsHigh; }
    void setPixelsHigh(int32_t high) { _pixelsHigh = high; }
    int32_t getRealTextureIndex() const { return _realTextureIndex; }
    void setRealTextureIndex(int32_t index) { _realTextureIndex = index; }

    // An empty function clears it.
    void setTexParamCallback(const TexParamCallback& callback) { _texParamCallback = callback; }
    // Does nothing without a callback.
    void setTexParameters(const TexParams& params);

private:
    int32_t _pixelsWide = 0;
    int32_t _pixelsHigh = 0;
    int32_t _realTextureIndex = 0;
    TexParamCallback _texParamCallback;
};

} // namespace engine::middleware
