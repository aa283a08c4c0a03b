/*
 * Keeps a window's root controller in step with its visibility, and leaves window order and key
 * status to the Application. Windows start hidden, so a controller set before makeKeyAndVisible()
 * hears of appearing only once the window is shown.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

std::shared_ptr<Window> Window::create(Rect frame) {
    auto window = std::make_shared<Window>(frame);
    Application::instance().registerWindow(window);
    return window;
}

Window::Window(Rect frame) : View(frame) { setHidden(true); }

Window::~Window() = default;

void Window::setWindowLevel(double level) {
    level_ = level;
    setNeedsDisplay();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto old = rootViewController_->view();
        // The old view may have been moved to another parent since; it is then left there.
        if (old->superview().get() == this) old->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    bool shown = !isHidden();
    // This copy keeps the controller alive if one of its callbacks replaces it.
    auto root = rootViewController_;
    if (shown) root->viewWillAppear(false);
    insertSubview(view, 0);
    if (shown) root->viewDidAppear(false);
}

void Window::makeKeyAndVisible() {
    // The root controller appears with the window.
    if (isHidden() && rootViewController_) {
        auto root = rootViewController_;
        root->viewWillAppear(false);
        setHidden(false);
        root->viewDidAppear(false);
    }
    // Covers a window without a root controller; otherwise it is already visible here.
    setHidden(false);
    Application::instance().orderFront(*this);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    // Needs a window owned by a shared_ptr, as create() makes it.
    Application::instance().makeKey(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const { return Application::instance().keyWindow().get() == this; }

} // namespace platform::ui
