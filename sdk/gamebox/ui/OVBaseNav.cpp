/*
 * Builds the white-barred navigation stack and its whole-view back swipe. overrideGesture puts one
 * pan on the view; the pan asks gestureRecognizerShouldBegin before it starts and then reports to
 * handleNavigationTransition, which acts only on the ended state. A flag shared by all instances
 * decides which of them gets the pan.
 */
#include "sdk/gamebox/ui/OVBaseNav.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {
// Handed out by reference so that overrideGesture can set the flag and the test reset can clear
// it.
bool& gestureInstalled() {
    static bool installed = false;
    return installed;
}
} // namespace

std::shared_ptr<OVBaseNav> OVBaseNav::create(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<OVBaseNav>();
    if (root) nav->pushViewController(std::move(root), false);
    return nav;
}

void OVBaseNav::viewDidLoad() {
    NavigationController::viewDidLoad();
    initView();
}

void OVBaseNav::initView() { setBarTintColor(Color::white()); }

void OVBaseNav::overrideGesture() {
    if (gestureInstalled()) return;
    gestureInstalled() = true;
    // Our stack has no edge swipe of its own to switch off: the pan on the
    // whole view is the only back swipe.
    std::weak_ptr<OVBaseNav> weak = std::static_pointer_cast<OVBaseNav>(shared_from_this());
    // Both closures hold the controller weakly, so a pan on its own view does not keep it alive;
    // once it is gone, the pan may not begin.
    auto pan = PanGestureRecognizer::create([weak](GestureRecognizer& sender) {
        if (auto self = weak.lock()) self->handleNavigationTransition(sender);
    });
    pan->setShouldBegin([weak](GestureRecognizer& sender) {
        auto self = weak.lock();
        return self && self->gestureRecognizerShouldBegin(sender);
    });
    view()->addGestureRecognizer(pan);
}

bool OVBaseNav::gestureRecognizerShouldBegin(GestureRecognizer&) {
    if (viewControllers().size() == 1) return false;
    return !isTransitioning();
}

void OVBaseNav::handleNavigationTransition(GestureRecognizer& recognizer) {
    if (recognizer.state() != GestureRecognizer::State::Ended) return;
    auto* pan = dynamic_cast<PanGestureRecognizer*>(&recognizer);
    if (!pan || !isViewLoaded()) return;
    // A 400-point view needs a drag of more than 200 points to the right. A leftward drag has a
    // negative x and pops nothing.
    if (pan->translation().x > view()->bounds().width * 0.5) popViewController(true);
}

void OVBaseNav::resetGestureOnceForTesting() { gestureInstalled() = false; }

} // namespace sdk::gamebox
