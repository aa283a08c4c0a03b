#pragma once
// A horizontal slider: a value from 0 to 1 (or its minimum to maximum), a
// track tinted left and right of the thumb (clear tints leave only the
// thumb), and a value-changed action while the thumb is dragged.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <functional>

namespace platform::ui {

class Slider : public View {
public:
    static std::shared_ptr<Slider> create(Rect frame = {});
    explicit Slider(Rect frame = {}) : View(frame) {}

    double value() const { return value_; }
    void setValue(double value); // clamped; no action
    double minimumValue() const { return min_; }
    double maximumValue() const { return max_; }
    void setRange(double minimum, double maximum);
    Color minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(Color color);
    Color maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(Color color);
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color color);

    using Action = std::function<void(Slider& sender)>;
    void setValueChangedAction(Action action) { action_ = std::move(action); }

    bool acceptsPresses() const override { return true; }
    void handlePress(PressPhase phase, Point point) override;
    bool handleTap() override { return true; }
    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return true; }

    static constexpr double kThumbSize = 28;

private:
    double min_ = 0, max_ = 1, value_ = 0;
    Color minTint_{0, 122.0 / 255, 1, 1};
    Color maxTint_{0.71, 0.71, 0.71, 1};
    Color thumbTint_ = Color::white();
    Action action_;
};

} // namespace platform::ui
