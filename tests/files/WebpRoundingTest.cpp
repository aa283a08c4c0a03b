// Whether libwebp's own premultiplied output (MODE_rgbA) rounds as our
// premultiplication does, round(c × a / 255), over all 65,536 colour and
// alpha pairs. It does not (it truncates a fixed-point product), so the WebP
// decoder asks for straight RGBA and premultiplies itself; should this test
// ever fail, libwebp rounds exactly and the decoder can use MODE_rgbA.

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <vector>

namespace {

TEST(WebpRounding, LibwebpPremultipliedModeDiffersFromExactRounding) {
    // x is the colour, y the alpha; `exact` keeps colours under alpha 0.
    std::vector<uint8_t> straight(256 * 256 * 4);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            uint8_t* p = &straight[(a * 256 + c) * 4];
            p[0] = p[1] = p[2] = uint8_t(c);
            p[3] = uint8_t(a);
        }
    }
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    config.lossless = 1;
    config.exact = 1;
    WebPPicture picture;
    ASSERT_TRUE(WebPPictureInit(&picture));
    picture.use_argb = 1;
    picture.width = picture.height = 256;
    ASSERT_TRUE(WebPPictureImportRGBA(&picture, straight.data(), 256 * 4));
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    ASSERT_TRUE(WebPEncode(&config, &picture));
    WebPPictureFree(&picture);

    WebPDecoderConfig decode;
    ASSERT_TRUE(WebPInitDecoderConfig(&decode));
    decode.output.colorspace = MODE_rgbA;
    ASSERT_EQ(WebPDecode(writer.mem, writer.size, &decode), VP8_STATUS_OK);
    const uint8_t* premultiplied = decode.output.u.RGBA.rgba;
    int differing = 0;
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            differing += premultiplied[(a * 256 + c) * 4] != (c * a + 127) / 255;
        }
    }
    WebPFreeDecBuffer(&decode.output);
    WebPMemoryWriterClear(&writer);
    EXPECT_GT(differing, 0);
    RecordProperty("pairs_differing", differing);
}

} // namespace
