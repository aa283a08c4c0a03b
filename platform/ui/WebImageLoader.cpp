/*
 * Loads images by address for image views and buttons, with a cache in front of a replaceable
 * fetcher and decoder. A load checks the address, then looks in the cache, then asks the fetcher,
 * whose bytes are decoded and cached before the completion runs. The setImage calls show a
 * placeholder first and put the result in if their target still exists. Fetcher, decoder, cache
 * and the record of what the image views wait for live in one shared state, which reset puts back
 * to its start.
 */
#include "platform/ui/WebImageLoader.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "platform/net/UrlPolicy.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MainQueue.h"

#include <cairo.h>

#include <cstring>
#include <map>

namespace platform::ui {

namespace {

struct Reader {
    const std::string* bytes;
    size_t at = 0;
};

// Cairo calls this repeatedly for the next length bytes. A request that runs past the end fails as
// a whole, so truncated data makes the decode fail.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    if (reader->at + length > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> decodePng(const std::string& bytes) {
    Reader reader{&bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Through RGBA, the one public way in.
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // Rows are stepped by cairo's stride, which may be larger than w * 4; the RGBA output is
    // tightly packed.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    RgbaImage rgba{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
            uint32_t a = p >> 24;
            // Cairo stores colours multiplied by alpha; this divides it out, rounding to nearest
            // and capping at 255. With alpha 128 a stored 64 becomes (64 * 255 + 64) / 128 = 128.
            // Alpha 0 gives 0, which also avoids dividing by zero.
            auto straight = [a](uint32_t c) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0; };
            uint8_t* out = rgba.pixels.data() + (size_t(y) * w + x) * 4;
            out[0] = straight((p >> 16) & 0xff);
            out[1] = straight((p >> 8) & 0xff);
            out[2] = straight(p & 0xff);
            out[3] = uint8_t(a);
        }
    cairo_surface_destroy(surface);
    return Image::fromRgba(rgba);
}

struct State {
    WebImageLoader::Fetcher fetcher;
    WebImageLoader::Decoder decoder = decodePng;
    std::map<std::string, std::shared_ptr<Image>> cache;
    // The key is the view's address used purely as an identity; it is never dereferenced.
    std::map<const void*, std::string> wanted; // view -> the last address asked
};

State& state() {
    static State s;
    return s;
}

// Queues the completion instead of calling it, so a load answered without the fetcher returns to
// its caller before the completion runs.
void finish(WebImageLoader::Completion completion, std::shared_ptr<Image> image, std::string error) {
    MainQueue::async([completion = std::move(completion), image = std::move(image), error = std::move(error)] {
        if (completion) completion(image, error);
    });
}

} // namespace

void WebImageLoader::setFetcher(Fetcher fetcher) { state().fetcher = std::move(fetcher); }
// An empty decoder brings back the PNG one, so load can call the decoder without checking it.
void WebImageLoader::setDecoder(Decoder decoder) { state().decoder = decoder ? std::move(decoder) : decodePng; }
void WebImageLoader::clearCache() { state().cache.clear(); }

void WebImageLoader::reset() {
    state().fetcher = nullptr;
    state().decoder = decodePng;
    state().cache.clear();
    // Image view loads still under way no longer find their address here, so they end without
    // touching the view or running their completion.
    state().wanted.clear();
}

std::shared_ptr<Image> WebImageLoader::cachedImage(const std::string& url) {
    auto it = state().cache.find(url);
    return it == state().cache.end() ? nullptr : it->second;
}

void WebImageLoader::load(const std::string& url, Completion completion) {
    std::string why;
    std::optional<platform::net::Url> address = platform::net::readAddress(url, &why);
    // The address is judged before the cache is consulted, so a refused one is answered with an
    // error even if an image was cached under it. Either check leaves its reason in why, which
    // becomes the error text.
    if (!address || !platform::net::isUsableAddress(*address, &why)) {
        engine::log("WebImageLoader: '%s' refused: %s", engine::urlForLog(url).c_str(), why.c_str());
        finish(std::move(completion), nullptr, why);
        return;
    }
    if (auto cached = cachedImage(url)) {
        finish(std::move(completion), cached, {});
        return;
    }
    if (!state().fetcher) {
        engine::log("WebImageLoader: no fetcher for '%s'", engine::urlForLog(url).c_str());
        finish(std::move(completion), nullptr, "no fetcher");
        return;
    }
    // The fetcher gets the serialization: the host it reaches is the one judged.
    state().fetcher(address->href(false), [url, completion = std::move(completion)](bool ok, std::string bytes) {
        std::shared_ptr<Image> image = ok ? state().decoder(bytes) : nullptr;
        // Cached under the text the caller passed, not the serialized address, since cachedImage
        // looks it up by that text. Failures are not stored, so a later load fetches again.
        if (image) state().cache[url] = image;
        std::string error = !ok ? "the image could not be fetched" : !image ? "the image could not be decoded" : "";
        if (completion) completion(image, error);
    });
}

void WebImageLoader::setImage(const std::shared_ptr<ImageView>& view, const std::string& url,
                              std::shared_ptr<Image> placeholder, Completion completion) {
    if (!view) return;
    view->setImage(std::move(placeholder));
    // Recorded before load, because a fetcher may answer before load returns and the callback
    // compares against this entry. A newer request for the same view overwrites it, which makes
    // the older result stale: ask for A, then B, and A's late arrival is dropped.
    state().wanted[view.get()] = url;
    std::weak_ptr<ImageView> weak = view;
    const void* key = view.get();
    load(url, [weak, key, url, completion = std::move(completion)](std::shared_ptr<Image> image, const std::string& error) {
        auto target = weak.lock();
        // The weak pointer is tested first because a new view could reuse a dead one's address and
        // so share its key. A dropped result doesn't run the completion either.
        if (!target || state().wanted[key] != url) return; // gone, or asked for another since
        state().wanted.erase(key);
        // On failure the placeholder stays, and the completion still gets the error.
        if (image) target->setImage(image);
        if (completion) completion(image, error);
    });
}

void WebImageLoader::setImage(const std::shared_ptr<Button>& button, const std::string& url, ControlState controlState,
                              std::shared_ptr<Image> placeholder, Completion completion) {
    if (!button) return;
    button->setImage(std::move(placeholder), controlState);
    std::weak_ptr<Button> weak = button;
    // The control state is captured with the request, so the image replaces the placeholder in the
    // state it was set for. If the button is gone, neither the image nor the completion is
    // delivered.
    load(url, [weak, controlState, completion = std::move(completion)](std::shared_ptr<Image> image,
                                                                        const std::string& error) {
        auto target = weak.lock();
        if (!target) return;
        if (image) target->setImage(image, controlState);
        if (completion) completion(image, error);
    });
}

} // namespace platform::ui
