/*
 * Keeps a stack of child controllers and moves their views in and out of one content view under a
 * bar. A push or pop changes the stack at once, then either finishes immediately or slides the
 * views and finishes in the animation's completion callback. While a slide runs, transitioning_ is
 * set and further requests wait in pending_, which the finishing step drains. The stack can be
 * changed before the view is loaded; loadView then shows whatever is on top. Layout, the bar's
 * content, orientation answers and appearance callbacks follow the top controller.
 */
#include "platform/ui/NavigationController.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"

namespace platform::ui {

// A null root gives an empty stack. No view exists yet at this point, so the push only records the
// controller and loadView adds its view later.
std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    if (root) nav->pushViewController(std::move(root), false);
    return nav;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::loadView() {
    auto root = View::create(Application::instance().screenBounds());
    root->setBackgroundColor(Color::white());
    content_ = View::create(root->bounds());
    content_->setName("navigation.content");
    content_->setClipsToBounds(true);
    root->addSubview(content_);
    bar_ = View::create({0, 0, root->bounds().width, kBarHeight});
    bar_->setName("navigation.bar");
    bar_->setBackgroundColor(barTint_);
    bar_->setHidden(barHidden_);
    // Added after the content view, so the bar is drawn over it.
    root->addSubview(bar_);
    // layout() returns early while view_ is null, so the view has to be set before it is called.
    setView(root);
    if (auto top = topViewController()) content_->addSubview(top->view());
    layout();
}

// Where the content view goes, in the root view's coordinates. A 320x480 view gives {0, 44, 320,
// 436} with the bar and {0, 0, 320, 480} without it. The screen's size stands in until the view is
// loaded.
Rect NavigationController::contentFrame() const {
    Rect all = view_ ? view_->bounds() : Application::instance().screenBounds();
    all.x = all.y = 0;
    if (barHidden_) return all;
    return {0, kBarHeight, all.width, all.height - kBarHeight};
}

void NavigationController::layout() {
    if (!view_) return;
    Rect all = view_->bounds();
    bar_->setFrame({0, 0, all.width, kBarHeight});
    bar_->setHidden(barHidden_);
    content_->setFrame(contentFrame());
    // During a transition the slide sets this frame, and writing it here would make the view jump.
    if (auto top = topViewController(); top && !transitioning_)
        top->view()->setFrame({0, 0, content_->frame().width, content_->frame().height});
    updateNavigationBar();
}

std::shared_ptr<View> NavigationController::navigationBar() {
    // Called for its side effect: bar_ does not exist until loadView has run.
    view();
    return bar_;
}

void NavigationController::updateNavigationBar() {
    if (!bar_) return;
    // Walks a copy, because removing a subview changes the list being walked.
    for (auto sub : std::vector<std::shared_ptr<View>>(bar_->subviews())) sub->removeFromSuperview();
    auto top = topViewController();
    if (!top) return;
    Rect bounds = bar_->bounds();
    const NavigationItem& item = top->navigationItem();
    // The title view wins over the title text; with neither, the middle of the bar stays empty.
    if (item.titleView) {
        item.titleView->setCenter({bounds.width * 0.5, bounds.height * 0.5});
        bar_->addSubview(item.titleView);
    } else if (!item.title.empty()) {
        auto label = Label::create({0, 0, bounds.width, bounds.height});
        label->setText(item.title);
        label->setWeight(FontWeight::Bold);
        label->setTextAlignment(TextAlignment::Center);
        bar_->addSubview(label);
    }
    if (item.leftBarButtonItem && item.leftBarButtonItem->customView) {
        auto custom = item.leftBarButtonItem->customView;
        Rect frame = custom->frame();
        // Keeps the custom view's own size, 8 points from the left and centred vertically: a
        // height of 30 in the 44-point bar gives y = 7.
        custom->setFrame({8, (bounds.height - frame.height) * 0.5, frame.width, frame.height});
        bar_->addSubview(custom);
    }
}

// Runs waiting requests in order until one of them starts a slide; that slide's finishing step
// calls this again for the rest.
void NavigationController::runPending() {
    while (!transitioning_ && !pending_.empty()) {
        auto next = std::move(pending_.front());
        // Taken off the queue before it runs, since an unanimated request reaches runPending()
        // again from inside next().
        pending_.pop_front();
        next();
    }
}

bool NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    FAIL_IF(!controller, false, "nothing to push");
    FAIL_IF(controller->navigationController() || controller->parentViewController(), false,
            "the controller is already in a stack");
    // True here means queued, not yet pushed: the checks above run again when the request's turn
    // comes. The queue belongs to this object, so it holds only a weak reference, which avoids a
    // cycle that would keep the object alive.
    if (transitioning_) {
        std::weak_ptr<NavigationController> self = std::static_pointer_cast<NavigationController>(shared_from_this());
        pending_.push_back([self, controller, animated] {
            if (auto nav = self.lock()) nav->pushViewController(controller, animated);
        });
        return true;
    }
    auto previous = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    if (!view_) return true; // shown when the view loads
    Rect area{0, 0, content_->frame().width, content_->frame().height};
    auto incoming = controller->view();
    // Appearance callbacks go out only while the stack itself is in a window. Otherwise the top
    // controller hears of them later, through this class's own viewWillAppear and viewDidAppear.
    bool shown = view_->window() != nullptr;
    if (shown) controller->viewWillAppear(animated);
    if (previous && shown) previous->viewWillDisappear(animated);
    content_->addSubview(incoming);
    updateNavigationBar();
    // Shared by the animated and the immediate path. `keep` holds this object until the slide
    // ends, so the raw `this` stays valid. The flag is cleared before the callbacks, and the queue
    // runs last, once the outgoing view is gone.
    auto finish = [this, previous, controller, animated, shown, keep = shared_from_this()](bool) {
        transitioning_ = false;
        if (previous && previous->isViewLoaded()) {
            previous->view()->removeFromSuperview();
            if (shown) previous->viewDidDisappear(animated);
        }
        if (shown) controller->viewDidAppear(animated);
        runPending();
    };
    // The first controller has nothing to slide over, so it is put in place directly even when
    // animation is asked for.
    if (!animated || !previous) {
        incoming->setFrame(area);
        finish(true);
        return true;
    }
    transitioning_ = true;
    incoming->setFrame({area.width, 0, area.width, area.height});
    auto outgoing = previous->view();
    // On a 320-point area the new view moves from x = 320 to 0 while the old one moves from 0 to
    // -96, a slower drift beneath it.
    Animation::animate(kTransitionSeconds, [incoming, outgoing, area] {
        incoming->setFrame(area);
        outgoing->setFrame({-area.width * 0.3, 0, area.width, area.height});
    }, finish);
    return true;
}

// Null means either that only the root (or nothing) is left, or that the pop was queued behind a
// running slide and will happen later.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (transitioning_) {
        std::weak_ptr<NavigationController> self = std::static_pointer_cast<NavigationController>(shared_from_this());
        pending_.push_back([self, animated] {
            if (auto nav = self.lock()) nav->popViewController(animated);
        });
        return nullptr;
    }
    if (stack_.size() < 2) return nullptr;
    auto leaving = stack_.back();
    stack_.pop_back();
    auto revealed = stack_.back();
    if (!view_) {
        leaving->removeFromParentViewController();
        return leaving;
    }
    Rect area{0, 0, content_->frame().width, content_->frame().height};
    bool shown = view_->window() != nullptr;
    auto under = revealed->view();
    if (shown) {
        leaving->viewWillDisappear(animated);
        revealed->viewWillAppear(animated);
    }
    // The push that covered this view took it out of the tree. It goes back at index 0, beneath
    // the view that is leaving.
    content_->insertSubview(under, 0);
    updateNavigationBar();
    // The leaving controller left stack_ at once but stays a child until this runs, and the
    // captured pointer keeps it alive through its last callback.
    auto finish = [this, leaving, revealed, animated, shown, keep = shared_from_this()](bool) {
        transitioning_ = false;
        if (leaving->isViewLoaded()) leaving->view()->removeFromSuperview();
        leaving->removeFromParentViewController();
        if (shown) {
            leaving->viewDidDisappear(animated);
            revealed->viewDidAppear(animated);
        }
        runPending();
    };
    if (!animated) {
        under->setFrame(area);
        finish(true);
        return leaving;
    }
    transitioning_ = true;
    under->setFrame({-area.width * 0.3, 0, area.width, area.height});
    auto outgoing = leaving->view();
    // The push played backwards: on 320 points the revealed view moves from -96 to 0 and the
    // leaving one from 0 to 320.
    Animation::animate(kTransitionSeconds, [under, outgoing, area] {
        under->setFrame(area);
        outgoing->setFrame({area.width, 0, area.width, area.height});
    }, finish);
    return leaving;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    // Hiding the bar also changes the content's height, so the whole layout is redone.
    layout();
}

void NavigationController::setBarTintColor(Color color) {
    barTint_ = color;
    // Before the view is loaded the colour is only stored; loadView applies it.
    if (bar_) bar_->setBackgroundColor(color);
}

bool NavigationController::shouldAutorotate() const {
    // An empty stack falls back on the base class's answer, as in the two methods below.
    auto top = topViewController();
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

int NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

int NavigationController::preferredInterfaceOrientationForPresentation() const {
    auto top = topViewController();
    return top ? top->preferredInterfaceOrientationForPresentation()
               : ViewController::preferredInterfaceOrientationForPresentation();
}

void NavigationController::viewWillAppear(bool animated) {
    // Frames are brought up to date before the top controller is told, so outside a transition it
    // already sees its current size.
    layout();
    if (auto top = topViewController()) top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated) {
    if (auto top = topViewController()) top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated) {
    if (auto top = topViewController()) top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated) {
    if (auto top = topViewController()) top->viewDidDisappear(animated);
}

} // namespace platform::ui
