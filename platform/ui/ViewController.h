#pragma once
// Owns a root view made on first use (loadView, then viewDidLoad) and can
// present one controller modally over itself: the presented controller's
// view joins the presenting view's window on top, filling it.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace platform::ui {

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view when first asked for it.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view without calling viewDidLoad (as assigning the view does).
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

    // Presents over this controller (or over what this controller already
    // presents). Fails (false, logged) when this controller's view has no
    // window. `animated` is accepted for shape; presentation is immediate.
    bool present(std::shared_ptr<ViewController> controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents, or this controller when it is
    // itself presented; the completion runs after the view has left.
    void dismiss(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }

protected:
    // Default: a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidDisappear() {}
    // Where a presented controller's view goes within the window; default: the
    // window's bounds.
    virtual Rect presentedFrame(Rect windowBounds) const { return windowBounds; }

private:
    std::shared_ptr<View> view_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
};

} // namespace platform::ui
