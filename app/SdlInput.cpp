/*
 * Drains the SDL event queue and hands each event on by its kind: pointers to touch routing, text
 * and editing keys to the keyboard model, window changes to the lifecycle, and quit to the
 * application. Mouse and fingers share one path, told apart by id, and their positions are turned
 * into the view's points first.
 */
#include "app/SdlInput.h"

#include "app/SystemLifecycle.h"
#include "app/TouchRouting.h"
#include "engine/application/Application.h"
#include "engine/application/CCEAGLView.h"
#include "platform/ui/Keyboard.h"

#include <SDL2/SDL.h>

namespace app {

namespace {

// SDL numbers fingers from its own ids, so id 0 is kept for the mouse and a finger with SDL id 0
// becomes 1.
constexpr uint64_t kMouseFinger = 0;
// Finger ids of SDL sit above the mouse's id.
uint64_t fingerId(SDL_FingerID id) { return uint64_t(id) + 1; }

// The keys a text control handles; false for the others.
bool textKey(SDL_Keycode code, platform::ui::Key* key) {
    using platform::ui::Key;
    switch (code) {
    case SDLK_BACKSPACE: *key = Key::Backspace; return true;
    case SDLK_DELETE: *key = Key::Delete; return true;
    case SDLK_LEFT: *key = Key::Left; return true;
    case SDLK_RIGHT: *key = Key::Right; return true;
    case SDLK_HOME: *key = Key::Home; return true;
    case SDLK_END: *key = Key::End; return true;
    // The main and the keypad Enter give the same key.
    case SDLK_RETURN:
    case SDLK_KP_ENTER: *key = Key::Return; return true;
    case SDLK_ESCAPE: *key = Key::Escape; return true;
    default: return false;
    }
}

} // namespace

// Without a view nothing is polled, so the events stay in SDL's queue for a later call.
void pumpSdlInput(engine::Application& application, SystemLifecycle& lifecycle) {
    engine::CCEAGLView* view = application.getView();
    if (!view) return;
    // Window coordinates are pixels; the view takes points.
    const float scale = view->contentScaleFactor();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            // The loop goes on after this, so events queued behind the quit are still handled.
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
            // SDL can also report a finger as a mouse, marked SDL_TOUCH_MOUSEID. Those copies are
            // dropped, or one finger would arrive as two touches.
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                std::vector<engine::CCEAGLView::SystemTouch> t{
                    {kMouseFinger, float(event.button.x) / scale, float(event.button.y) / scale}};
                deliverTouches(*view, event.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::BEGAN : TouchPhase::ENDED, t);
            }
            break;
        case SDL_MOUSEMOTION:
            // Moves count only while the left button is held, since a touch has no hovering state.
            if ((event.motion.state & SDL_BUTTON_LMASK) && event.motion.which != SDL_TOUCH_MOUSEID) {
                deliverTouches(*view, TouchPhase::MOVED,
                               {{kMouseFinger, float(event.motion.x) / scale, float(event.motion.y) / scale}});
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, unlike the mouse's pixels.
            // They are scaled by the view's pixel size and then divided into points: 0.5 across a
            // width of 1000 at scale 2 is 250.
            std::vector<engine::CCEAGLView::SystemTouch> t{{fingerId(event.tfinger.fingerId),
                                                            event.tfinger.x * float(view->width()) / scale,
                                                            event.tfinger.y * float(view->height()) / scale}};
            deliverTouches(*view,
                           event.type == SDL_FINGERDOWN     ? TouchPhase::BEGAN
                           : event.type == SDL_FINGERMOTION ? TouchPhase::MOVED
                                                            : TouchPhase::ENDED,
                           t);
            break;
        }
        // Characters come in here, after layout and input method, and not from the key events
        // below, which carry only the editing keys.
        case SDL_TEXTINPUT: platform::ui::Keyboard::instance().insertText(event.text.text); break;
        case SDL_TEXTEDITING: platform::ui::Keyboard::instance().setMarkedText(event.edit.text); break;
        case SDL_KEYDOWN: {
            // Set only when textKey returns true, so it must not be read otherwise.
            platform::ui::Key key;
            if (textKey(event.key.keysym.sym, &key)) platform::ui::Keyboard::instance().pressKey(key);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace app
