#pragma once
// The notice that a minor's daily play time is used up: a dimmed view with a
// white 300 x 300 panel in its middle, the title "防沉迷提示" and the red
// message. It has no button and nothing takes it away; inside its frame it
// takes every press, so the game (or any control) beneath gets none.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <memory>

namespace sdk::gamebox {

class OVGameOverView : public platform::ui::View {
public:
    static std::shared_ptr<OVGameOverView> initWithFrame(platform::ui::Rect frame);
    explicit OVGameOverView(platform::ui::Rect frame) : View(frame) {}

    // Every press in the frame is this view's, and ends here.
    bool acceptsPresses() const override { return true; }
    bool handleTap() override { return true; }
    void touchesBegan(platform::ui::Point) override {}

private:
    void _initUI();
};

} // namespace sdk::gamebox
