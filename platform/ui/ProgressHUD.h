#pragma once
// A progress HUD: a view covering the view it is shown on (taking its
// touches) with a rounded dark box holding a spinning indicator and an
// optional label. Named "progress.hud". Hiding animated fades it out over
// 0.3 s and then removes it.
//
// Threads: main thread only.

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

class ProgressHUD : public View {
public:
    // Shown on `view`, over its subviews; fades in when animated.
    static std::shared_ptr<ProgressHUD> show(const std::shared_ptr<View>& view, bool animated);
    // The HUD on the view (the top-most), or null.
    static std::shared_ptr<ProgressHUD> hudFor(const std::shared_ptr<View>& view);
    // Hides the view's HUD; false when it has none.
    static bool hideFor(const std::shared_ptr<View>& view, bool animated);

    explicit ProgressHUD(Rect frame);
    void setLabelText(const std::string& text);
    // The box's colour (dark by default).
    void setBoxColor(Color color);
    void hide(bool animated);
    bool acceptsPresses() const override { return true; } // the covered screen waits

private:
    std::shared_ptr<View> box_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    std::shared_ptr<Label> label_;
};

} // namespace platform::ui
