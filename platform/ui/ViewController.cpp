#include "platform/ui/ViewController.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform::ui {

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) view_ = View::create(Application::instance().screenBounds());
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() { view_ = View::create(Application::instance().screenBounds()); }

bool ViewController::present(std::shared_ptr<ViewController> controller, bool, std::function<void()> completion) {
    FAIL_IF(!controller, false, "nothing to present");
    FAIL_IF(controller->presentingViewController(), false, "the controller is already presented");
    ViewController* top = this;
    while (top->presented_) top = top->presented_.get();
    auto window = top->view()->window();
    FAIL_IF(!window, false, "the presenting view is not in a window");
    controller->presenting_ = top->weak_from_this();
    top->presented_ = controller;
    auto view = controller->view();
    view->setFrame(controller->presentedFrame(window->bounds()));
    controller->viewWillAppear();
    window->addSubview(view);
    if (completion) completion();
    return true;
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // Asked of a presented controller: its presenter dismisses it.
        if (auto presenter = presentingViewController()) presenter->dismiss(animated, std::move(completion));
        else if (completion) completion();
        return;
    }
    auto leaving = presented_;
    if (leaving->presented_) leaving->dismiss(animated, {});
    presented_.reset();
    leaving->presenting_.reset();
    if (leaving->view_) leaving->view_->removeFromSuperview();
    leaving->viewDidDisappear();
    if (completion) completion();
}

} // namespace platform::ui
