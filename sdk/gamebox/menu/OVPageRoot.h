#pragma once
// The root view of a menu page laid out in code: once on screen, its one
// filling subview (a scroll view or table) takes its bounds, since the menu
// sizes a page only after the page is made and views here do not resize
// their subviews.
//
// Ownership: the page owns the root; the root holds the filling view weakly.
// Threads: main thread only.

#include "platform/ui/View.h"

#include <memory>

namespace sdk::gamebox {

class OVPageRoot : public platform::ui::View {
public:
    using View::View;
    // `view` keeps its origin and takes the rest of the root's bounds.
    void setFillingView(const std::shared_ptr<platform::ui::View>& view) { fill_ = view; }
    void didMoveToWindow() override {
        auto v = fill_.lock();
        if (!v) return;
        platform::ui::Rect f = v->frame();
        v->setFrame({f.x, f.y, bounds().width - f.x, bounds().height - f.y});
    }

private:
    std::weak_ptr<platform::ui::View> fill_;
};

} // namespace sdk::gamebox
