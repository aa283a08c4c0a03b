#pragma once
// The setting of the SDK screen tests on WebKitGTK: the fake platform server
// as the web host (GAMEBOX_WEB_HOST), and an SDK navigation stack presented
// over a key window, with a test driver that pumps WebKit. The stack is
// dismissed and the setting cleared when it ends.

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebKitWebViewBackend.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/gamebox/ui/OVBaseVC.h"
#include "sdk/net/Endpoints.h"
#include "tests/support/Peer.h"

#include <cstdlib>
#include <memory>

namespace pagesweb {

class WebHostStack {
public:
    WebHostStack() : driver(platform::RunLoop::main()) { driver.setPump([] { platform::ui::web::pumpWebViews(); }); }
    ~WebHostStack() {
        if (nav) nav->dismiss(false);
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload("/nonexistent");
    }
    // Starts the server and presents the stack; false when either fails.
    bool start() {
        if (!server.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}))
            return false;
        setenv("GAMEBOX_WEB_HOST", server.url().c_str(), 1);
        sdk::net::Endpoints::reload("/nonexistent");
        window = platform::ui::Window::create(platform::ui::Application::instance().screenBounds());
        auto host = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        nav = sdk::gamebox::OVBaseNav::create(std::make_shared<sdk::gamebox::OVBaseVC>());
        return host->present(nav, false);
    }

    testsupport::Peer server;
    platform::ui::TestDriver driver;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

} // namespace pagesweb
