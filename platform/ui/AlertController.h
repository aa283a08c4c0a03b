#pragma once
// A modal alert: a title, a message and buttons for its actions, drawn as a
// centred box over a dimmed screen. Tapping a button dismisses the alert,
// then runs that action's handler once. The button views are named
// "alert.action.<index>" and show the action's title.
//
// Threads: main thread only.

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
    };

    static std::shared_ptr<AlertController> create(std::string title, std::string message);
    AlertController(std::string title, std::string message)
        : title_(std::move(title)), message_(std::move(message)) {}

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
};

} // namespace platform::ui
