#pragma once
// A spinning busy indicator: twelve spokes whose brightness turns with the
// animation clock. Large: 37 x 37 points, white; medium: 20 x 20, grey.
//
// Threads: main thread only.

#include "platform/ui/View.h"

namespace platform::ui {

class ActivityIndicatorView : public View {
public:
    enum class Style { Medium, Large };

    static std::shared_ptr<ActivityIndicatorView> create(Style style = Style::Large);
    explicit ActivityIndicatorView(Style style = Style::Large);

    Style style() const { return style_; }
    Color color() const { return color_; }
    void setColor(Color color) { color_ = color; setNeedsDisplay(); }

    // Hidden while stopped when hidesWhenStopped (the default).
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return true; }

private:
    Style style_;
    Color color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    double startTime_ = 0; // animation clock seconds
};

} // namespace platform::ui
