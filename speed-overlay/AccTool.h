#pragma once
// The speed overlay's settings: the rating flag, the rate and its maximum,
// and the icons the overlay draws. Every start begins at flag off, rate 1.0,
// maximum 10; nothing is stored.
//
// Threads: the values are atomics read by every thread (the clock
// replacement reads the flag on each wall-clock read); writers run on the
// main thread. The icons are made on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::ui {
class Image;
}

namespace speed_overlay {

class AccTool {
public:
    static AccTool& share();

    float rate() const { return rate_.load(std::memory_order_relaxed); }
    void setRate(float rate) { rate_.store(rate, std::memory_order_relaxed); }
    int64_t max() const { return max_.load(std::memory_order_relaxed); }
    void setMax(int64_t max) { max_.store(max, std::memory_order_relaxed); }
    bool do_rating() const { return doRating_.load(std::memory_order_relaxed); }
    void setDo_rating(bool on) { doRating_.store(on, std::memory_order_relaxed); }

    // Decoded anew at every request; null when the text does not decode.
    std::shared_ptr<platform::ui::Image> float_icon() const;  // 69 x 69 rocket outline
    std::shared_ptr<platform::ui::Image> slider_icon() const; // 20 x 20 knob
    // Base64 text of a PNG (characters outside the alphabet skipped) → image.
    static std::shared_ptr<platform::ui::Image> stringToImage(const std::string& base64);

    // The Base64 texts themselves.
    static const char* floatIconText();
    static const char* sliderIconText();
    static const char* closeIconText(); // the rate panel's, 60 x 60 16-bit

    // Back to the values of a fresh start (tests).
    void resetForTesting();

private:
    AccTool() = default;
    std::atomic<float> rate_{1.0f};
    std::atomic<int64_t> max_{10};
    std::atomic<bool> doRating_{false};
};

} // namespace speed_overlay
