#include "app/SdlInput.h"

#include "app/SystemLifecycle.h"
#include "engine/platform/Application.h"
#include "engine/platform/CCEAGLView.h"

#include <SDL2/SDL.h>

namespace app {

namespace {

constexpr uint64_t kMouseFinger = 0;
// Finger ids of SDL sit above the mouse's id.
uint64_t fingerId(SDL_FingerID id) { return uint64_t(id) + 1; }

} // namespace

void pumpSdlInput(engine::Application& application, SystemLifecycle& lifecycle) {
    engine::CCEAGLView* view = application.getView();
    if (!view) return;
    // Window coordinates are pixels; the view takes points.
    const float scale = view->contentScaleFactor();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            application.end();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST: lifecycle.focusLost(); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: lifecycle.focusGained(); break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED: lifecycle.hidden(); break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: lifecycle.shown(); break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                std::vector<engine::CCEAGLView::SystemTouch> t{
                    {kMouseFinger, float(event.button.x) / scale, float(event.button.y) / scale}};
                if (event.type == SDL_MOUSEBUTTONDOWN) view->touchesBegan(t);
                else view->touchesEnded(t);
            }
            break;
        case SDL_MOUSEMOTION:
            if ((event.motion.state & SDL_BUTTON_LMASK) && event.motion.which != SDL_TOUCH_MOUSEID) {
                view->touchesMoved({{kMouseFinger, float(event.motion.x) / scale, float(event.motion.y) / scale}});
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            std::vector<engine::CCEAGLView::SystemTouch> t{{fingerId(event.tfinger.fingerId),
                                                            event.tfinger.x * float(view->width()) / scale,
                                                            event.tfinger.y * float(view->height()) / scale}};
            if (event.type == SDL_FINGERDOWN) view->touchesBegan(t);
            else if (event.type == SDL_FINGERMOTION) view->touchesMoved(t);
            else view->touchesEnded(t);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace app
