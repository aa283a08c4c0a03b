/*
 * Offers each touch to the view layer first, then passes those it did not take to the GL view in
 * one call, in their original order and with the same phase. One batch may thus be split between
 * the two.
 */
#include "app/TouchRouting.h"

#include "platform/ui/Application.h"

namespace app {

void deliverTouches(engine::CCEAGLView& view, TouchPhase phase,
                    const std::vector<engine::CCEAGLView::SystemTouch>& touches) {
    auto& ui = platform::ui::Application::instance();
    std::vector<engine::CCEAGLView::SystemTouch> game;
    for (const auto& t : touches) {
        platform::ui::Point at{t.x, t.y};
        bool taken = false;
        switch (phase) {
        case TouchPhase::BEGAN: taken = ui.pressBegan(t.id, at); break;
        case TouchPhase::MOVED: taken = ui.pressMoved(t.id, at); break;
        case TouchPhase::ENDED: taken = ui.pressEnded(t.id, at); break;
        // Cancelling goes through pressEnded too, with the extra argument telling it apart from a
        // normal end.
        case TouchPhase::CANCELLED: taken = ui.pressEnded(t.id, at, true); break;
        }
        if (!taken) game.push_back(t);
    }
    // When the view layer took everything, the GL view gets no call at all.
    if (game.empty()) return;
    switch (phase) {
    case TouchPhase::BEGAN: view.touchesBegan(game); break;
    case TouchPhase::MOVED: view.touchesMoved(game); break;
    case TouchPhase::ENDED: view.touchesEnded(game); break;
    case TouchPhase::CANCELLED: view.touchesCancelled(game); break;
    }
}

} // namespace app
