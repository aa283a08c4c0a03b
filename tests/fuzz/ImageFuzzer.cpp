// libFuzzer target: engine::Image::initWithImageData on arbitrary bytes, with
// the saved form of whatever decodes, under ASan and UBSan.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/files/Image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Failures log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

volatile unsigned sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* image = new engine::Image;
    // Small limits keep each run fast and inside the fuzzer's memory limit.
    image->setLimits({2048, 2048});
    image->setTextureSupport({true, true, true});
    if (image->initWithImageData(data, int64_t(size))) {
        // Touch every byte the image claims, and every level, so that a
        // length that overstates the buffer shows up as an overflow.
        unsigned sum = 0;
        const unsigned char* pixels = image->getData();
        for (int64_t i = 0; i < image->getDataLen(); i += 61)
            sum += pixels[i];
        if (image->getDataLen() > 0)
            sum += pixels[image->getDataLen() - 1];
        for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
            const engine::Image::MipmapInfo& level = image->getMipmaps()[i];
            if (level.len > 0)
                sum += level.address[0] + level.address[level.len - 1];
        }
        int64_t needed = int64_t(image->getWidth()) * image->getHeight() * image->getBitsPerPixel() / 8;
        if (!image->isCompressed() && image->getDataLen() < needed)
            __builtin_trap();
        sink = sum;
    }
    image->release();
    return 0;
}
