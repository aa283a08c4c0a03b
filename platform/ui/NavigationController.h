#pragma once
// A stack of controllers under a navigation bar. The bar (44 points, tinted
// with `barTintColor`) shows the top controller's navigation item: its title
// view (else its title) in the middle and its left item's custom view at the
// left edge. The top controller's view fills the area under the bar, or the
// whole view while the bar is hidden. Pushing slides the new view in from
// the right edge over 0.3 s (popping plays it backwards); while it moves,
// isTransitioning() is true and pushes and pops wait for it to end.
//
// Ownership: the stack holds its controllers (they are children).
//
// Threads: main thread only.

#include "platform/ui/ViewController.h"

#include <deque>

namespace platform::ui {

class NavigationController : public ViewController {
public:
    static constexpr double kBarHeight = 44;

    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
    NavigationController() = default;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // False (logged) when the controller is already in a stack.
    bool pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The controller popped, or null when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    bool isTransitioning() const { return transitioning_; }

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color color);
    // The bar view (name "navigation.bar"); it shows the top item.
    std::shared_ptr<View> navigationBar();
    // Shows the top controller's item again (after changing it).
    void updateNavigationBar();

    // The top controller answers for the stack.
    bool shouldAutorotate() const override;
    int supportedInterfaceOrientations() const override;
    int preferredInterfaceOrientationForPresentation() const override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void loadView() override;

private:
    Rect contentFrame() const;
    void layout();
    void runPending();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<View> bar_;
    std::shared_ptr<View> content_;
    bool barHidden_ = false;
    Color barTint_ = Color::white();
    bool transitioning_ = false;
    std::deque<std::function<void()>> pending_; // pushes and pops asked during a transition
};

} // namespace platform::ui
