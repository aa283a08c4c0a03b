/*
 * Keeps the process-wide settings object and turns Base64 text into images. The icon getters hand
 * their text to stringToImage, which decodes it into a heap buffer, builds the image from that and
 * frees the buffer on both paths out. A null image therefore reaches the caller, who has to expect
 * it.
 */
#include "speed-overlay/AccTool.h"

#include "engine/foundation/Base64.h"
#include "platform/ui/Image.h"

#include <cstdlib>

namespace speed_overlay {

AccTool& AccTool::share() {
    // Constant-initialised values: safe to reach from the load-time
    // constructor and from any thread's first clock read.
    static AccTool instance;
    return instance;
}

void AccTool::resetForTesting() {
    // These are three separate relaxed stores, so another thread may briefly see the flag already
    // off with the old rate or maximum.
    setDo_rating(false);
    setRate(1.0f);
    setMax(10);
}

std::shared_ptr<platform::ui::Image> AccTool::stringToImage(const std::string& base64) {
    unsigned char* bytes = nullptr;
    size_t length = engine::base64Decode(reinterpret_cast<const unsigned char*>(base64.data()), base64.size(), &bytes);
    if (!bytes || length == 0) {
        // The decoder may leave a buffer even when the length is 0; free accepts null, so one call
        // covers both cases.
        free(bytes);
        return nullptr;
    }
    auto image = platform::ui::Image::fromPngData(bytes, length);
    free(bytes);
    return image;
}

std::shared_ptr<platform::ui::Image> AccTool::float_icon() const { return stringToImage(floatIconText()); }
std::shared_ptr<platform::ui::Image> AccTool::slider_icon() const { return stringToImage(sliderIconText()); }

} // namespace speed_overlay
