#pragma once
// The root view controller of the game's window. Its view is the GL view (a
// view that shows the game frame); when it loads, it queues the start of the
// analytics client and shows the splash: the game view starts transparent
// under the splash image of the channel ("splash1" for some channels, none
// for the others), and 2 s later fades in over 2 s, after which the splash
// image view is removed. The delays run on the run loop, the fade on the view
// layer's animation clock. The script-facing class methods live elsewhere.
// Main thread only.

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform {
class RunLoop;
}

namespace platform::ui {
class ImageView;
}

namespace app {

class RootViewController : public platform::ui::ViewController {
public:
    // Null run loop: the process's main loop. Empty bundle directory: the
    // file access root (where bundle images are looked up).
    explicit RootViewController(platform::RunLoop* runLoop = nullptr, std::string bundleDirectory = {});

    // The splash image's bundle name for a channel id; empty for none.
    static std::string splashImageName(int channelId);

    // The splash image view while it is shown (tests).
    std::shared_ptr<platform::ui::ImageView> splashView() const { return _splash.lock(); }

    // Orientation mask 26: portrait, landscape left and landscape right.
    int supportedInterfaceOrientations() const { return 26; }
    bool shouldAutorotate() const { return true; }
    bool prefersStatusBarHidden() const { return true; }
    bool prefersHomeIndicatorAutoHidden() const { return true; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    platform::RunLoop* _runLoop;
    std::string _bundleDirectory;
    std::weak_ptr<platform::ui::ImageView> _splash;
};

} // namespace app
