/*
 * Shows one text box over the game view, single-line or multi-line, and reports what the user does
 * as "input", "confirm" and "complete" events. All functions work on one shared state, whose
 * multiple flag, stored at the start of each show, picks the control and button that the rest act
 * on. An edit goes through textChanged, which enforces the length limit; the button and the Return
 * key lead to complete, which reports the text and then hides the box. The keyboard's
 * notifications move the box or hide it, and are observed only between show and hide.
 */
#include "engine/widgets/InputBox.h"

#include "engine/foundation/Log.h"
#include "engine/widgets/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <vector>

namespace engine {

namespace {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Keyboard;
using platform::ui::Rect;
using platform::ui::TextField;
using platform::ui::TextInputView;
using platform::ui::TextView;
using platform::ui::View;

constexpr Color kConfirmColor{31.0 / 255, 160.0 / 255, 20.0 / 255, 0.8};
constexpr Rect kConfirmFrame{0, 0, 60, 38};

struct State {
    int32_t maxLength = 0;
    bool multiple = false;
    bool confirmHold = false;
    bool shown = false;
    std::vector<platform::NotificationCenter::ObserverToken> keyboardObservers;
    std::shared_ptr<TextField> field;
    std::shared_ptr<Button> fieldButton;
    std::shared_ptr<TextView> view;
    std::shared_ptr<Button> viewButton;
    std::function<void(bool)> touchGate;
    std::function<void(const char*, const std::string&)> events;
};

// Kept for the life of the process: the controls outlive every show.
State& state() {
    // Allocated and never deleted, so no destructor runs on the controls or callbacks at process
    // exit.
    static State* s = new State;
    return *s;
}

// Null until the first show of the kind that the multiple flag names, so callers check it.
std::shared_ptr<TextInputView> current() {
    State& s = state();
    if (s.multiple) return s.view;
    return s.field;
}

std::shared_ptr<Button> currentButton() { return state().multiple ? state().viewButton : state().fieldButton; }

// Depth first, testing the view itself before its children; the view passed in must not be null.
std::shared_ptr<View> findGameView(const std::shared_ptr<View>& view) {
    if (view->hostsGameFrame()) return view;
    for (auto& sub : view->subviews())
        if (auto found = findGameView(sub)) return found;
    return nullptr;
}

// The GL view: the view hosting the game frame in the delegate's window.
std::shared_ptr<View> glView() {
    auto window = platform::ui::Application::instance().delegateWindow();
    return window ? findGameView(window) : nullptr;
}

Rect glFrame() {
    if (auto view = glView()) return view->frame();
    return platform::ui::Application::instance().screenBounds();
}

double boxHeight() { return state().multiple ? InputBox::kMultiLineHeight : InputBox::kSingleLineHeight; }

void callOnTextInput(const char* event, const std::string& text) {
    if (state().events) state().events(event, text);
}

// Counts lead bytes and skips continuation bytes (10xxxxxx). A lead of 0xF0 or more starts a
// 4-byte sequence, which UTF-16 writes as a pair: one ASCII letter, one 2-byte letter and one
// emoji are 7 bytes but 1 + 1 + 2 = 4 units.
size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = uint8_t(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The longest prefix of at most `limit` UTF-16 units that ends on a code
// point: a pair that would be split is left out whole.
std::string cutToUnits(const std::string& text, size_t limit) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        auto c = uint8_t(text[i]);
        size_t bytes = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t need = c >= 0xF0 ? 2 : 1;
        // With a limit of 2, a letter followed by an emoji stops here at 1 + 2 = 3, and only the
        // letter is kept.
        if (units + need > limit) break;
        units += need;
        i += bytes;
    }
    // A sequence cut short at the end of the text can carry i past the size, hence the min.
    return text.substr(0, std::min(i, text.size()));
}

// The limit is applied after the edit: with a maximum of 3, typing a fourth letter after "abc"
// reports "abc" and then writes "abc" back. A maximum of 0 empties the text. The control is
// written only when its text differs from what was reported.
void textChanged(TextInputView& sender) {
    if (sender.hasMarkedText()) return; // composing: nothing yet
    State& s = state();
    std::string text = sender.text();
    // A negative maximum, widened with its sign and compared unsigned, never cuts.
    if (uint64_t(utf16Length(text)) > uint64_t(int64_t(s.maxLength))) text = cutToUnits(text, size_t(s.maxLength));
    callOnTextInput("input", text);
    auto control = current();
    if (control && control->text() != text) control->setText(text);
}

// Without confirmHold one tap sends "confirm", then "complete", and hides the box; with it only
// "confirm" is sent and the box stays up for more input.
void buttonTapped() {
    auto control = current();
    std::string text = control ? control->text() : std::string();
    callOnTextInput("confirm", text);
    if (!state().confirmHold) InputBox::complete();
}

std::shared_ptr<Button> makeConfirmButton(const std::string& confirmType) {
    auto button = Button::create(kConfirmFrame);
    button->setName("inputbox.confirm");
    button->setTouchUpInsideTarget([](Button&) { buttonTapped(); });
    button->setBackgroundColor(kConfirmColor);
    button->setTitle(confirmType);
    button->setTitleColor(Color::white());
    return button;
}

void keyboardWillShow(const platform::Notification& notification) {
    auto control = current();
    if (!control) return;
    double keyboard = 0;
    auto it = notification.userInfo.find(Keyboard::kFrameEndHeight);
    // Without the height entry the keyboard counts as 0 and the box sits on the bottom edge. With
    // a view 800 high, a keyboard of 300 and a box of 40, its top is at 800 - 40 - 300 = 460.
    if (it != notification.userInfo.end()) keyboard = strtod(it->second.c_str(), nullptr);
    Rect gl = glFrame();
    double height = boxHeight();
    control->setFrame({gl.x, gl.height - height - keyboard, gl.width, height});
}

void removeKeyboardObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : state().keyboardObservers) center.removeObserver(token);
    state().keyboardObservers.clear();
}

void addKeyboardObservers() {
    // One registration at a time: a show while open replaces it, so each
    // notification moves the box once.
    removeKeyboardObservers();
    auto& center = platform::NotificationCenter::defaultCenter();
    state().keyboardObservers = {center.addObserver(Keyboard::kWillShow, keyboardWillShow),
                                 center.addObserver(Keyboard::kWillHide, [](const auto&) { InputBox::hide(); })};
}

// The result points into a static table, so it stays valid; null for a type not listed, and show
// then leaves the field's return key as it was.
platform::ui::ReturnKeyType const* returnKeyFor(const std::string& type) {
    using platform::ui::ReturnKeyType;
    static const std::pair<const char*, ReturnKeyType> table[] = {
        {"done", ReturnKeyType::Done}, {"next", ReturnKeyType::Next}, {"search", ReturnKeyType::Search},
        {"go", ReturnKeyType::Go},     {"send", ReturnKeyType::Send}};
    for (const auto& [name, value] : table)
        if (type == name) return &value;
    return nullptr;
}

void applyInputType(TextField& field, const std::string& type) {
    using platform::ui::KeyboardType;
    if (type == "password") {
        field.setSecureTextEntry(true);
        field.setKeyboardType(KeyboardType::Default);
        return;
    }
    // The field is reused between shows, so a password show before this one must be undone here. A
    // type not listed below keeps the keyboard of the earlier show.
    field.setSecureTextEntry(false);
    if (type == "email") field.setKeyboardType(KeyboardType::EmailAddress);
    else if (type == "number") field.setKeyboardType(KeyboardType::DecimalPad);
    else if (type == "url") field.setKeyboardType(KeyboardType::URL);
    else if (type == "text") field.setKeyboardType(KeyboardType::Default);
}

} // namespace

// The options are stored first because boxHeight, current and currentButton all read the multiple
// flag. Each control is built on the first show of its kind; later shows only refresh its frame,
// text and settings.
void InputBox::show(const Options& options) {
    State& s = state();
    s.maxLength = options.maxLength;
    s.multiple = options.multiple;
    s.confirmHold = options.confirmHold;
    if (s.touchGate) s.touchGate(true);
    addKeyboardObservers();

    Rect gl = glFrame();
    double height = boxHeight();
    Rect box{gl.x, gl.height - height, gl.width, height};
    std::shared_ptr<TextInputView> control;
    if (s.multiple) {
        if (!s.view) {
            s.view = TextView::create(box);
            s.view->setName("inputbox.textView");
            // Accepts every edit; the length limit is left to textChanged.
            s.view->setShouldChangeHook([](size_t, size_t, const std::string&) { return true; });
            s.view->setEditingChangedTarget(textChanged);
            s.viewButton = makeConfirmButton(options.confirmType);
            s.viewButton->setFrame({gl.width - 60, 0, 60, 38});
            s.view->addSubview(s.viewButton);
        }
        s.view->setFrame(box);
        s.view->setText(options.defaultValue);
        control = s.view;
        // The other control may still be up from a show of the other kind.
        if (s.field) s.field->removeFromSuperview();
    } else {
        if (!s.field) {
            s.field = TextField::create(box);
            s.field->setName("inputbox.textField");
            s.field->setBorderStyle(platform::ui::BorderStyle::Line);
            s.field->setBackgroundColor(Color::white());
            s.field->setShouldChangeHook([](size_t, size_t, const std::string&) { return true; });
            s.fieldButton = makeConfirmButton(options.confirmType);
            s.field->setRightView(s.fieldButton);
            s.field->setRightViewMode(platform::ui::ViewMode::Always);
            s.field->setEditingChangedTarget(textChanged);
            // Return completes at once, whatever confirmHold says, and sends no "confirm".
            s.field->setShouldReturnHook([](TextField&) {
                InputBox::complete();
                return true;
            });
        }
        s.field->setFrame(box);
        if (auto type = returnKeyFor(options.confirmType)) s.field->setReturnKeyType(*type);
        applyInputType(*s.field, options.inputType);
        s.field->setText(options.defaultValue);
        control = s.field;
        if (s.view) s.view->removeFromSuperview();
    }
    // Set on every show, since a reused button still carries the title of the previous one; this
    // also replaces the unlocalized title given at creation.
    currentButton()->setTitle(localizedString(options.confirmType));

    s.shown = true;
    if (auto gameView = glView()) {
        gameView->addSubview(control);
    } else {
        engine::log("InputBox: no GL view in the application's window; the box is not on screen");
    }
    control->becomeFirstResponder();
}

// Sends no event, so a box closed by the keyboard going away reports no "complete". Also harmless
// before any show: there is no control or observer to remove, and the gate is just told false.
void InputBox::hide() {
    State& s = state();
    removeKeyboardObservers(); // before resigning: its will-hide is not ours to handle
    if (auto control = current()) {
        control->removeFromSuperview();
        control->resignFirstResponder();
    }
    s.shown = false;
    if (s.touchGate) s.touchGate(false);
}

void InputBox::complete() {
    auto control = current();
    std::string text = control ? control->text() : std::string();
    // The handler runs while the box is still up, so isShown is true inside it; hide follows.
    callOnTextInput("complete", text);
    hide();
}

void InputBox::setEventHandler(std::function<void(const char* event, const std::string& text)> handler) {
    // An empty handler turns events off, as callOnTextInput tests it before each call.
    state().events = std::move(handler);
}

// Called with true by show and false by hide; a gate set while the box is open is not told of it
// until the next of these calls.
void InputBox::setTouchGate(std::function<void(bool prevent)> gate) { state().touchGate = std::move(gate); }

bool InputBox::isShown() { return state().shown; }

// Null until the first single-line show; afterwards the same field is returned even while hidden.
std::shared_ptr<TextField> InputBox::textField() { return state().field; }

std::shared_ptr<TextView> InputBox::textView() { return state().view; }

std::shared_ptr<TextInputView> InputBox::currentControl() { return current(); }

std::shared_ptr<Button> InputBox::confirmButton() { return currentButton(); }

} // namespace engine
