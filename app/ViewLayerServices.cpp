/*
 * Connects the view layer's hooks to engine code: image bytes become straight-alpha RGBA pixels,
 * web images are fetched over HTTP, and addresses are opened through the application services. The
 * hooks run later, when the view layer calls them, so installing them starts no request.
 */
#include "app/ViewLayerServices.h"

#include "engine/bindings/core/ApplicationServices.h"
#include "engine/files/Image.h"
#include "engine/network/HttpClient.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/WebImageLoader.h"

#include <cstdlib>

namespace app {

namespace {

std::shared_ptr<platform::ui::Image> decode(const std::string& bytes) {
    engine::Image image;
    if (bytes.empty() ||
        !image.initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), int64_t(bytes.size())))
        return nullptr;
    int w = image.getWidth(), h = image.getHeight();
    const unsigned char* data = image.getData();
    // Checked before the sizes are converted to size_t, where a negative one would become huge.
    if (w <= 0 || h <= 0 || !data) return nullptr;
    platform::ui::RgbaImage rgba{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    auto format = image.getRenderFormat();
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        uint8_t* out = rgba.pixels.data() + i * 4;
        if (format == engine::Image::PixelFormat::RGBA8888) {
            const unsigned char* p = data + i * 4;
            // Dividing by alpha undoes premultiplication: colour 64 at alpha 128 gives 64 * 255 /
            // 128 = 127. The min caps a colour larger than its alpha, as 130 at 128 would give
            // 258. Alpha 0 skips the division and copies the colour.
            uint8_t a = p[3];
            // Premultiplied pixels back to straight ones.
            for (int c = 0; c < 3; ++c)
                out[c] = image.hasPremultipliedAlpha() && a ? uint8_t(std::min(255, p[c] * 255 / a)) : p[c];
            out[3] = a;
        } else if (format == engine::Image::PixelFormat::RGB888) {
            const unsigned char* p = data + i * 3;
            out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        } else {
            // Other pixel formats are refused at the first pixel, giving no image.
            return nullptr;
        }
    }
    return platform::ui::Image::fromRgba(rgba);
}

} // namespace

void installViewLayerServices() {
    platform::ui::WebImageLoader::setDecoder(decode);
    platform::ui::WebImageLoader::setFetcher([](const std::string& url,
                                                std::function<void(bool, std::string)> done) {
        auto* request = new engine::network::HttpRequest();
        request->setUrl(url);
        request->setRequestType(engine::network::HttpRequest::Type::GET);
        // 16 MiB.
        request->setMaxResponseBytes(16u << 20);
        request->setResponseCallback([done](engine::network::HttpClient*, engine::network::HttpResponse* response) {
            int64_t code = response->getResponseCode();
            // A completed transfer is not enough: a 404 reports failure, and done then gets an
            // empty string instead of the error page.
            bool ok = response->isSucceed() && code >= 200 && code < 300;
            auto* body = response->getResponseData();
            done(ok, ok ? std::string(body->data(), body->size()) : std::string());
        });
        engine::network::HttpClient::getInstance()->sendImmediately(request);
        // Gives up the reference held here since new; the request is not touched after this.
        request->release();
    });
    // Runs with CI set only record the addresses, whatever the display says.
    const char* ci = std::getenv("CI");
    // An empty CI counts as unset. The decoder and fetcher are already installed by now, so just
    // the opener is left out.
    if (ci && *ci) return;
    platform::ui::SystemURL::setOpener([](const std::string& url) {
        auto& services = engine::ApplicationServices::getInstance();
        // Gives false when the services have no openURL.
        return services.openURL && services.openURL(url);
    });
}

} // namespace app
