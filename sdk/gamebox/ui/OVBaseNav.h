#pragma once
// The navigation controller of the SDK's full screens: a white bar, the top
// screen's orientation answers (NavigationController already asks the top
// controller), and a back swipe from anywhere on the screen that a screen may
// turn on (overrideGesture).
//
// Bar items: the device let this controller make every bar button item of
// the process black-titled; ours have no process-wide appearance, so the
// items the base controllers make take kBarItemTitleColor themselves.
//
// Ownership: as NavigationController. Threads: main thread only.

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

#include <memory>

namespace sdk::gamebox {

class OVBaseNav : public platform::ui::NavigationController {
public:
    // The title colour of the bar items the base controllers make.
    static constexpr platform::ui::Color kBarItemTitleColor = platform::ui::Color::black();

    // A navigation controller with `root` as its first screen.
    static std::shared_ptr<OVBaseNav> create(std::shared_ptr<platform::ui::ViewController> root);

    void initView();
    // A pan from anywhere pops the top screen (past half the view's width
    // when it ends). Once per process: only the first controller that asks
    // gets the pan, as the device's once-only guard gives it.
    void overrideGesture();
    // The pan's should-begin: never with one screen on the stack, nor while
    // a push or pop is under way.
    bool gestureRecognizerShouldBegin(platform::ui::GestureRecognizer& recognizer);
    // The pan's target: the back swipe.
    void handleNavigationTransition(platform::ui::GestureRecognizer& recognizer);

    // Tests: lets overrideGesture install its pan again.
    static void resetGestureOnceForTesting();

protected:
    void viewDidLoad() override;
};

} // namespace sdk::gamebox
