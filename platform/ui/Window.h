#pragma once
// A top-level view. Windows are ordered by level (higher on top; levels are
// any numbers, such as multiples of kLevelAlert) and, within a level, by the
// order in which they were last made visible. The Application
// keeps a weak list of windows: the caller keeps its window alive.
//
// Threads: main thread only.

#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

class Window : public View {
public:
    static constexpr double kLevelNormal = 0;
    static constexpr double kLevelStatusBar = 1000;
    static constexpr double kLevelAlert = 2000;

    // A new window starts hidden, registered with the Application.
    static std::shared_ptr<Window> create(Rect frame);
    explicit Window(Rect frame);
    ~Window() override;

    // The window's class name, as the speed overlay and the SDK ask it
    // ("UIWindow" unless a subclass or its maker names another).
    const std::string& className() const { return className_; }
    void setClassName(std::string name) { className_ = std::move(name); }

    double windowLevel() const { return level_; }
    void setWindowLevel(double level);

    // The root controller's view fills the window and sits below every other
    // subview; the previous root view is removed.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Shows the window, brings it to the front of its level and makes it key.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

private:
    friend class Application;
    std::string className_ = "UIWindow";
    double level_ = kLevelNormal;
    uint64_t orderStamp_ = 0; // last time it was ordered front
    std::shared_ptr<ViewController> rootViewController_;
};

} // namespace platform::ui
