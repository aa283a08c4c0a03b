/*
 * Routes text and keys to the view that holds the keyboard, and switches SDL text input along with
 * it. A text control comes in through began and leaves through ended, while focusView serves other
 * views. Both holders are weak, so a destroyed view just stops receiving input. The text control
 * is looked up first, the focused view after it.
 */
#include "platform/ui/Keyboard.h"

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>

namespace platform::ui {

namespace {

std::string heightText(double height) {
    char text[32];
    snprintf(text, sizeof text, "%g", height);
    return text;
}

// SDL's text input is per process and needs its video subsystem.
bool sdlVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

Keyboard& Keyboard::instance() {
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::height() const { return DeviceProfile::current().keyboardHeight; }

bool Keyboard::insertText(const std::string& text) {
    auto view = firstResponder();
    if (!view) {
        auto focused = focusedView();
        if (!focused) return false;
        focused->handleTextInput(text);
        return true;
    }
    view->insertText(text);
    return true;
}

bool Keyboard::setMarkedText(const std::string& text) {
    auto view = firstResponder();
    if (!view) return false;
    view->setMarkedText(text);
    return true;
}

bool Keyboard::pressKey(Key key) {
    auto view = firstResponder();
    if (!view) {
        auto focused = focusedView();
        if (!focused) return false;
        focused->handleKeyPress(key);
        return true;
    }
    // A text control gives up the keyboard on Escape and does not see the key; a focused view,
    // handled above, gets it like any other.
    if (key == Key::Escape) {
        view->resignFirstResponder();
        return true;
    }
    view->handleKey(key);
    return true;
}

void Keyboard::reset() {
    responder_.reset();
    focused_.reset();
}

void Keyboard::focusView(const std::shared_ptr<View>& view) {
    // Resigning stops SDL text input, so it has to come before the start below.
    if (auto responder = firstResponder()) responder->resignFirstResponder();
    focused_ = view;
    if (view && sdlVideo()) SDL_StartTextInput();
}

void Keyboard::began(const std::shared_ptr<TextInputView>& view) {
    responder_ = view;
    focused_.reset(); // a text control takes the keyboard from a focused page
    if (sdlVideo()) {
        // The input method's candidate window goes next to the control (window pixels).
        Rect frame = TestDriver::screenFrame(*view);
        // Converts points to pixels: x = 20.4 at a scale of 1.5 is 30.6, rounded to 31.
        double scale = Application::instance().screenScale();
        SDL_Rect rect{int(std::lround(frame.x * scale)), int(std::lround(frame.y * scale)),
                      int(std::lround(frame.width * scale)), int(std::lround(frame.height * scale))};
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
    }
    NotificationCenter::defaultCenter().postNotification(kWillShow, {{kFrameEndHeight, heightText(height())}});
}

void Keyboard::ended(const TextInputView& view) {
    // Only the current holder may end the session. If another control has already begun, a late
    // call for the old one changes nothing, so the new one keeps its text input and no hide notice
    // goes out.
    if (firstResponder().get() != &view) return;
    // Cleared before posting, so observers of kWillHide already find no first responder.
    responder_.reset();
    if (sdlVideo()) SDL_StopTextInput();
    NotificationCenter::defaultCenter().postNotification(kWillHide, {{kFrameEndHeight, heightText(height())}});
}

} // namespace platform::ui
