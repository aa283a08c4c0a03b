#pragma once
// Owns a root view made on first use (loadView, then viewDidLoad), gets the
// appearance calls (will/did appear, will/did disappear), holds child
// controllers, and can present one controller modally over itself: the
// presented controller's view joins the presenting view's window on top.
// Presenting animated takes kTransitionSeconds: full screen slides the view
// up from the bottom edge, the custom presentation cross-dissolves it in;
// dismissing plays it backwards. Completions run once the view is in place
// (or gone), in the order the transitions were asked for.
//
// Ownership: a controller holds what it presents and its children; the
// presenting and parent links are weak, as is a view's link to its
// controller.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class NavigationController;

// A bar button: the custom view a navigation bar shows at one side.
struct BarButtonItem {
    std::shared_ptr<View> customView;
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view) {
        auto item = std::make_shared<BarButtonItem>();
        item->customView = std::move(view);
        return item;
    }
};

// What a navigation bar shows for a controller: a title view (else the
// title as text) and a left item.
struct NavigationItem {
    std::string title;
    std::shared_ptr<View> titleView;
    std::shared_ptr<BarButtonItem> leftBarButtonItem;
};

enum class ModalPresentationStyle { FullScreen, Custom };
// Bits of the supported orientations (1 << statusBarOrientation).
enum InterfaceOrientationMask : unsigned {
    kOrientationMaskPortrait = 1u << 1,
    kOrientationMaskPortraitUpsideDown = 1u << 2,
    kOrientationMaskLandscapeLeft = 1u << 4,
    kOrientationMaskLandscapeRight = 1u << 3,
    kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight,
    kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscape,
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double kTransitionSeconds = 0.3;

    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view when first asked for it.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view without calling viewDidLoad (as assigning the view does).
    void setView(std::shared_ptr<View> view);

    // Presents over this controller (or over what this controller already
    // presents). Fails (false, logged) when this controller's view has no
    // window or the controller is already presented.
    bool present(std::shared_ptr<ViewController> controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents, or this controller when it is
    // itself presented; the completion runs after the view has left.
    void dismiss(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    // Whether a present or dismiss of this controller is still moving.
    bool isInTransition() const { return inTransition_; }

    // Children: their views are the parent's business to place.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    // The navigation controller this one is (a descendant of) the stack of.
    std::shared_ptr<NavigationController> navigationController() const;
    NavigationItem& navigationItem() { return navigationItem_; }

    // Orientation answers.
    virtual bool shouldAutorotate() const { return true; }
    virtual int supportedInterfaceOrientations() const { return int(kOrientationMaskAllButUpsideDown); }
    virtual int preferredInterfaceOrientationForPresentation() const { return 1; }

    // Touches that reached the controller through its root view: passed on
    // to the view's superview.
    virtual void touchesBegan(Point screenPoint);

    // Appearance calls; public so that containers can call them on children.
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

protected:
    // Default: a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Where a presented controller's view goes within the window; default: the
    // window's bounds.
    virtual Rect presentedFrame(Rect windowBounds) const { return windowBounds; }

private:
    friend class NavigationController;
    void finishDismiss(const std::shared_ptr<ViewController>& leaving, bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::weak_ptr<ViewController> parent_;
    NavigationItem navigationItem_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    bool inTransition_ = false;
    bool dismissing_ = false;
    // An animated present still moving: what ends it.
    void endPresent();
    std::function<void()> presentCompletion_;
    Rect presentFrame_;
    bool presentAnimated_ = false;
};

} // namespace platform::ui
