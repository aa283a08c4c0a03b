/*
 * Collects a title, a message, text fields and actions, then builds them into a centred box over a
 * dimmed screen when the view is loaded. Layout happens in one pass: text is measured first to fix
 * the height of the box, then labels, fields and buttons are placed from top to bottom with the
 * same spacings. Text, colours and actions are read during that pass, so they must be set before
 * it to show. A tap on a button comes back through its index in the action list, which dismisses
 * the alert and then runs the handler.
 */
#include "platform/ui/AlertController.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
constexpr double kBoxWidth = 270;
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
constexpr double kTitleSize = 17;
constexpr double kMessageSize = 13;
constexpr double kFieldHeight = 28;
const Color kButtonText{0, 0.48, 1, 1};
const Color kDestructiveText{1, 0.23, 0.19, 1};
} // namespace

std::shared_ptr<AlertController> AlertController::create(std::string title, std::string message) {
    return std::make_shared<AlertController>(std::move(title), std::move(message));
}

void AlertController::addAction(std::string title, ActionStyle style, Handler handler) {
    // The position in this list is the index that setActionValue(), tapAction() and the button
    // names use.
    actions_.push_back({std::move(title), style, std::move(handler)});
}

void AlertController::addTextField(std::function<void(TextField&)> configure) {
    // Only the size matters here, 238 by 28; loadView() sets the frame again with the real
    // position.
    auto field = TextField::create({0, 0, kBoxWidth - 2 * kPadding, kFieldHeight});
    field->setName("alert.field." + std::to_string(fields_.size()));
    field->setBorderStyle(BorderStyle::Line);
    field->setBackgroundColor(Color::white());
    field->setFontSize(kMessageSize);
    // Runs after the defaults so that the caller can override them, and before the field joins
    // fields_, so textField() does not return it yet.
    if (configure) configure(*field);
    fields_.push_back(field);
}

std::shared_ptr<TextField> AlertController::textField(size_t index) const {
    return index < fields_.size() ? fields_[index] : nullptr;
}

bool AlertController::setValue(const std::string& key, const AttributedText& value) {
    if (key == "attributedTitle") {
        attributedTitle_ = value;
        hasAttributedTitle_ = true;
        // The plain text is replaced as well, because loadView() measures and shows title_ and
        // takes only the size and colour from the attributed value.
        title_ = value.text;
        return true;
    }
    if (key == "attributedMessage") {
        attributedMessage_ = value;
        hasAttributedMessage_ = true;
        message_ = value.text;
        return true;
    }
    engine::log("AlertController: no attribute '%s'", key.c_str());
    return false;
}

bool AlertController::setActionValue(size_t action, const std::string& key, Color value) {
    FAIL_IF(action >= actions_.size(), false, "no action %zu", action);
    if (key != "titleTextColor") {
        engine::log("AlertController: no action attribute '%s'", key.c_str());
        return false;
    }
    actions_[action].hasTitleColor = true;
    actions_[action].titleColor = value;
    return true;
}

// Index and presentation are both checked before anything changes, so an alert that is not on
// screen never runs a handler this way.
bool AlertController::tapAction(size_t index) {
    FAIL_IF(index >= actions_.size(), false, "no action %zu of %zu", index, actions_.size());
    FAIL_IF(!presentingViewController(), false, "the alert is not shown");
    // Dismissing may drop the last other reference to this alert; this one keeps it alive until
    // the handler has returned.
    auto keep = shared_from_this();
    // Copied out so that the call below does not depend on actions_ staying as it is during the
    // dismissal.
    Handler handler = actions_[index].handler;
    dismiss(false);
    if (handler) handler();
    return true;
}

bool AlertController::presentFromKeyWindow(const std::shared_ptr<AlertController>& alert) {
    auto window = Application::instance().keyWindow();
    FAIL_IF(!window, false, "no key window to present an alert from");
    auto root = window->rootViewController();
    FAIL_IF(!root, false, "the key window has no root view controller");
    return root->present(alert, true);
}

void AlertController::loadView() {
    Rect screen = Application::instance().screenBounds();
    auto dim = View::create(screen);
    dim->setName("alert");
    dim->setBackgroundColor(Color::black(0.4));
    // The dimmed screen takes the taps outside the box, as a modal alert does.
    dim->setTapHandler([] {});

    double textWidth = kBoxWidth - 2 * kPadding;
    // Rounds up so that a fractional height does not cut off the last line. Size and weight must
    // match those given to the labels below, or the measured height will not fit the text.
    auto textHeight = [&](const std::string& text, double size, bool bold) {
        return std::ceil(TextMeasure::boundingRect(text, size, {textWidth, kUnbounded}, TextWrap::Word, bold).height);
    };
    // An attributed title without a positive font size falls back to the default of 17.
    double titleSize = hasAttributedTitle_ && attributedTitle_.fontSize > 0 ? attributedTitle_.fontSize : kTitleSize;
    double messageSize =
        hasAttributedMessage_ && attributedMessage_.fontSize > 0 ? attributedMessage_.fontSize : kMessageSize;
    double titleHeight = title_.empty() ? 0 : textHeight(title_, titleSize, true);
    double messageHeight = message_.empty() ? 0 : textHeight(message_, messageSize, false);
    double fieldsHeight = fields_.empty() ? 0 : double(fields_.size()) * (kFieldHeight + 8);
    // Must add up to the same height that y covers below, since the buttons start at textBlock.
    // With a title 21 high, a message 16 high and no fields it is 16 + 21 + 4 + 16 + 16 = 73. The
    // gap of 4 counts only when both texts are present.
    double textBlock =
        kPadding + titleHeight + (titleHeight > 0 && messageHeight > 0 ? 4 : 0) + messageHeight + kPadding + fieldsHeight;
    // Two actions sit side by side; otherwise each has its own row.
    bool sideBySide = actions_.size() == 2;
    // Two actions need one row of 44, three need 132, and an alert without actions gets no button
    // area.
    size_t rows = sideBySide ? 1 : actions_.size();
    double boxHeight = textBlock + rows * kButtonHeight;

    auto box = View::create({(screen.width - kBoxWidth) * 0.5, (screen.height - boxHeight) * 0.5, kBoxWidth, boxHeight});
    box->setName("alert.box");
    box->setBackgroundColor(Color::white(0.96));
    box->setCornerRadius(13);
    box->setClipsToBounds(true);
    dim->addSubview(box);

    double y = kPadding;
    if (titleHeight > 0) {
        auto title = Label::create({kPadding, y, textWidth, titleHeight});
        title->setName("alert.title");
        title->setText(title_);
        title->setBold(true);
        title->setFontSize(titleSize);
        if (hasAttributedTitle_) title->setTextColor(attributedTitle_.color);
        title->setNumberOfLines(0);
        title->setTextAlignment(TextAlignment::Center);
        box->addSubview(title);
        y += titleHeight + (messageHeight > 0 ? 4 : 0);
    }
    if (messageHeight > 0) {
        auto message = Label::create({kPadding, y, textWidth, messageHeight});
        message->setName("alert.message");
        message->setText(message_);
        message->setFontSize(messageSize);
        if (hasAttributedMessage_) message->setTextColor(attributedMessage_.color);
        message->setNumberOfLines(0);
        message->setTextAlignment(TextAlignment::Center);
        box->addSubview(message);
        y += messageHeight;
    }
    y += kPadding;
    // The fields themselves go into the box, not copies, so textField() gives access to what the
    // user typed.
    for (auto& field : fields_) {
        field->setFrame({kPadding, y, textWidth, kFieldHeight});
        box->addSubview(field);
        y += kFieldHeight + 8;
    }

    // The tap handlers live in the view tree that this controller is given at the end; a strong
    // pointer in them would form a cycle and keep the alert alive. shared_from_this() also
    // requires that a shared_ptr owns the alert, as create() ensures.
    std::weak_ptr<AlertController> self = std::static_pointer_cast<AlertController>(shared_from_this());
    for (size_t i = 0; i < actions_.size(); ++i) {
        // Two actions get 135 each, at x 0 and 135. Stacked actions take the full 270 and start at
        // textBlock, textBlock + 44, textBlock + 88 and so on.
        double width = sideBySide ? kBoxWidth / 2 : kBoxWidth;
        double x = sideBySide ? width * double(i) : 0;
        double top = textBlock + (sideBySide ? 0 : kButtonHeight * double(i));
        auto separator = View::create({x, top, width, 0.5});
        separator->setBackgroundColor(Color::gray());
        box->addSubview(separator);
        auto button = Label::create({x, top, width, kButtonHeight});
        button->setName("alert.action." + std::to_string(i));
        button->setUserInteractionEnabled(true); // a label that takes the action's taps
        button->setText(actions_[i].title);
        button->setFontSize(kTitleSize);
        button->setBold(actions_[i].style == ActionStyle::Cancel);
        // A colour set through setActionValue() wins over the style; after that, destructive
        // actions are red and the others blue.
        button->setTextColor(actions_[i].hasTitleColor                       ? actions_[i].titleColor
                             : actions_[i].style == ActionStyle::Destructive ? kDestructiveText
                                                                             : kButtonText);
        button->setTextAlignment(TextAlignment::Center);
        // The index is captured by value, so each button keeps its own action after the loop moves
        // on.
        button->setTapHandler([self, i] {
            if (auto alert = self.lock()) alert->tapAction(i);
        });
        box->addSubview(button);
    }
    setView(dim);
}

} // namespace platform::ui
