/*
 * Loads root views on demand, runs the modal transitions and keeps the parent links of child
 * controllers. A present links the two controllers, adds the view to the presenter's window and
 * ends in endPresent; a dismiss first settles a present that is still moving, then moves the view
 * out and ends in finishDismiss, which undoes the links. inTransition_ and dismissing_ are kept on
 * the controller being shown, not on its presenter, and tell both functions how far it has got.
 */
#include "platform/ui/ViewController.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {

// An override of loadView must not call view() before it has set one: view_ is still empty then,
// so loadView would be entered again. By viewDidLoad the view is set, and calling view() there is
// fine.
std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(View::create(Application::instance().screenBounds()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view may have been given to another controller since, so its link is cleared only
    // while it still points here.
    if (view_ && view_->controller_.lock().get() == this) view_->controller_.reset();
    view_ = std::move(view);
    if (view_) view_->controller_ = weak_from_this();
}

void ViewController::loadView() { setView(View::create(Application::instance().screenBounds())); }

bool ViewController::present(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion) {
    FAIL_IF(!controller, false, "nothing to present");
    FAIL_IF(controller->presentingViewController(), false, "the controller is already presented");
    // Presenting from the bottom of a chain lands on its end: if A shows B and B shows C, a
    // present on A makes C the presenter.
    ViewController* top = this;
    while (top->presented_) top = top->presented_.get();
    auto window = top->view()->window();
    FAIL_IF(!window, false, "the presenting view is not in a window");
    // Both links are in place before view() below, so a viewDidLoad that runs now can already see
    // its presenter.
    controller->presenting_ = top->weak_from_this();
    top->presented_ = controller;
    auto view = controller->view();
    Rect frame = controller->presentedFrame(window->bounds());
    controller->viewWillAppear(animated);
    window->addSubview(view);
    controller->presentCompletion_ = std::move(completion);
    controller->presentFrame_ = frame;
    controller->presentAnimated_ = animated;
    // Set even without animation, because endPresent returns at once when no transition is marked.
    controller->inTransition_ = true;
    if (!animated) {
        view->setFrame(frame);
        controller->endPresent();
        return true;
    }
    auto finish = [controller](bool) { controller->endPresent(); };
    if (controller->presentationStyle_ == ModalPresentationStyle::Custom) {
        view->setFrame(frame);
        view->setAlpha(0);
        Animation::animate(kTransitionSeconds, [view] { view->setAlpha(1); }, finish);
    } else {
        // Starts just under the window with its final size: in a window 480 high, a frame at y 0
        // starts at y 480 and slides up to 0.
        Rect below = frame;
        below.y = window->bounds().height;
        view->setFrame(below);
        Animation::animate(kTransitionSeconds, [view, frame] { view->setFrame(frame); }, finish);
    }
    return true;
}

// Which controller leaves depends on who is asked. If A shows B and B shows C, asking A removes B
// and C, asking B removes only C, and asking C goes through B with the same result. With nothing
// to dismiss, the completion runs at once.
void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // Asked of a presented controller: its presenter dismisses it.
        if (auto presenter = presentingViewController()) presenter->dismiss(animated, std::move(completion));
        else if (completion) completion();
        return;
    }
    auto leaving = presented_;
    if (leaving->dismissing_) return; // already on its way out
    // A present still moving ends first, so completions come in order.
    if (leaving->inTransition_ && !leaving->dismissing_) {
        // Puts the view where the finished animation would have left it, so the dismissal starts
        // from the final frame and full alpha.
        if (auto view = leaving->view_) {
            view->cancelAnimations();
            view->setFrame(leaving->presentFrame_);
            view->setAlpha(1);
        }
        leaving->endPresent();
    }
    // What it presents in turn goes with it, at once.
    if (leaving->presented_) leaving->dismiss(false, {});
    leaving->viewWillDisappear(animated);
    auto view = leaving->view_;
    if (!animated || !view) {
        if (view) view->cancelAnimations();
        finishDismiss(leaving, animated, std::move(completion));
        return;
    }
    leaving->dismissing_ = true;
    leaving->inTransition_ = true;
    std::weak_ptr<ViewController> self = weak_from_this();
    // Holds the leaving controller strongly until the animation ends, but its presenter only
    // weakly, so a running dismissal doesn't keep the presenter alive.
    auto done = [self, leaving, animated, completion = std::move(completion)](bool) {
        if (auto presenter = self.lock()) presenter->finishDismiss(leaving, animated, completion);
    };
    if (leaving->presentationStyle_ == ModalPresentationStyle::Custom) {
        Animation::animate(kTransitionSeconds, [view] { view->setAlpha(0); }, done);
    } else {
        Rect frame = view->frame();
        frame.y = view->superview() ? view->superview()->bounds().height : frame.height;
        Animation::animate(kTransitionSeconds, [view, frame] { view->setFrame(frame); }, done);
    }
}

// Reached from the animation's end, from an unanimated present and from a dismiss that cuts the
// present short. The flag check makes a second arrival harmless, so viewDidAppear and the
// completion run once per present. The flag and the stored completion are cleared before either is
// called, so a dismiss made from them sees a settled controller.
void ViewController::endPresent() {
    if (!inTransition_ || dismissing_) return; // ended already
    inTransition_ = false;
    auto completion = std::move(presentCompletion_);
    presentCompletion_ = nullptr;
    viewDidAppear(presentAnimated_);
    if (completion) completion();
}

void ViewController::finishDismiss(const std::shared_ptr<ViewController>& leaving, bool animated,
                                   std::function<void()> completion) {
    // Links and flags are reset before the callbacks below, so a completion may present the same
    // controller again.
    if (presented_ == leaving) presented_.reset();
    leaving->presenting_.reset();
    leaving->dismissing_ = false;
    leaving->inTransition_ = false;
    if (leaving->view_) {
        leaving->view_->removeFromSuperview();
        // The custom style faded the view to 0; without this it would stay invisible if shown
        // again.
        leaving->view_->setAlpha(1);
    }
    leaving->viewDidDisappear(animated);
    if (completion) completion();
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    FAIL_IF(!child || child.get() == this, , "bad child");
    // Leaves the former parent first, so a child sits in one list at a time; adding it again to
    // the same parent moves it to the end.
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last strong reference, and erasing it would destroy this
    // object before parent_ is reset.
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller doesn't find itself; the nearest
    // one above wins.
    for (auto node = parent_.lock(); node; node = node->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(node)) return nav;
    return nullptr;
}

void ViewController::touchesBegan(Point screenPoint) {
    // Goes to the superview and not to the view itself, which would hand the touch straight back
    // to its controller. Reading view_ directly avoids loading a view just for a touch.
    if (view_)
        if (auto parent = view_->superview()) parent->touchesBegan(screenPoint);
}

} // namespace platform::ui
