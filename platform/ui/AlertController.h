#pragma once
// A modal alert: a title, a message, text fields and buttons for its
// actions, drawn as a centred box over a dimmed screen; presented with a
// cross-dissolve. Tapping a button dismisses the alert, then runs that
// action's handler once. The button views are named "alert.action.<index>"
// and show the action's title; the fields are "alert.field.<index>".
//
// Attributes set by key, as the SDK screens set them: "attributedTitle" and
// "attributedMessage" on the alert (a text with a colour and a font size),
// "titleTextColor" on an action (a colour); any other key changes nothing
// and logs a line.
//
// Threads: main thread only.

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

class AlertController : public ViewController {
public:
    enum class ActionStyle { Default, Cancel, Destructive };
    using Handler = std::function<void()>;

    struct Action {
        std::string title;
        ActionStyle style = ActionStyle::Default;
        Handler handler;
        bool hasTitleColor = false;
        Color titleColor;
    };
    // A styled text for the attribute keys.
    struct AttributedText {
        std::string text;
        Color color = Color::black();
        double fontSize = 0; // 0: the alert's own size
    };

    static std::shared_ptr<AlertController> create(std::string title, std::string message);
    AlertController(std::string title, std::string message)
        : title_(std::move(title)), message_(std::move(message)) {
        setModalPresentationStyle(ModalPresentationStyle::Custom);
    }

    // Adds a text field; `configure` gets it to set a placeholder and the like.
    void addTextField(std::function<void(TextField&)> configure = {});
    std::shared_ptr<TextField> textField(size_t index) const;
    size_t textFieldCount() const { return fields_.size(); }

    // Key-value attributes (see the top of this file). False when the key is not known.
    bool setValue(const std::string& key, const AttributedText& value);
    bool setActionValue(size_t action, const std::string& key, Color value);
    const AttributedText* attributedTitle() const { return hasAttributedTitle_ ? &attributedTitle_ : nullptr; }
    const AttributedText* attributedMessage() const { return hasAttributedMessage_ ? &attributedMessage_ : nullptr; }

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // Actions added after the alert is shown do not get a button.
    void addAction(std::string title, ActionStyle style, Handler handler);
    const std::vector<Action>& actions() const { return actions_; }

    // Taps the action with this index as its button would: false when there
    // is no such action or the alert is not presented.
    bool tapAction(size_t index);

    // The key window's root controller presents the alert (over whatever it
    // presents already); false (logged) when there is no key window or root.
    static bool presentFromKeyWindow(const std::shared_ptr<AlertController>& alert);

protected:
    void loadView() override;

private:
    std::string title_;
    std::string message_;
    std::vector<Action> actions_;
    std::vector<std::shared_ptr<TextField>> fields_;
    AttributedText attributedTitle_, attributedMessage_;
    bool hasAttributedTitle_ = false, hasAttributedMessage_ = false;
};

} // namespace platform::ui
