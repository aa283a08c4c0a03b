#pragma once
// Images from addresses, for image views and buttons: fetched by the
// fetcher the application installs (over the engine's HTTP client, which
// follows redirects: image addresses are loaded as the platform sends them),
// decoded by its decoder (the engine's image decoders), and kept in an
// in-memory cache by address. `platform` does not reach engine/: the
// application sets both at start; without a fetcher every load fails.
// An empty address, or an http or https one without a usable host
// (platform/net/UrlPolicy.h), fails at once with one log line and no lookup.
//
// Completions run on the main thread, never inside load() (a cached image
// too comes on the next turn of the main loop).
//
// Threads: main thread only.

#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class Button;
class ImageView;
enum class ControlState;

class WebImageLoader {
public:
    // Gets the bytes of an address and calls back on the main thread with
    // them, or with ok = false.
    using Fetcher = std::function<void(const std::string& url,
                                       std::function<void(bool ok, std::string bytes)> done)>;
    using Decoder = std::function<std::shared_ptr<Image>(const std::string& bytes)>;
    using Completion = std::function<void(std::shared_ptr<Image> image, const std::string& error)>;

    static void setFetcher(Fetcher fetcher);
    // Default: PNG through cairo.
    static void setDecoder(Decoder decoder);
    static void load(const std::string& url, Completion completion);
    static std::shared_ptr<Image> cachedImage(const std::string& url);
    static void clearCache();
    static void reset(); // no fetcher, the default decoder, an empty cache

    // Shows the placeholder, then the image once loaded (the view holds
    // only the last address asked: an older answer is dropped).
    static void setImage(const std::shared_ptr<ImageView>& view, const std::string& url,
                         std::shared_ptr<Image> placeholder = nullptr, Completion completion = {});
    static void setImage(const std::shared_ptr<Button>& button, const std::string& url, ControlState state,
                         std::shared_ptr<Image> placeholder = nullptr, Completion completion = {});
};

} // namespace platform::ui
