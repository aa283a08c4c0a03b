#pragma once
// The home and customer-service menu pages as placeholders until their own
// screens come: each a controller with a title label, registered on the
// "OVSuspendVC" board under its identifier. The home page carries the logout control ("退出登录"),
// which calls its loginOutBlock.
//
// Threads: main thread only.

#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace sdk::gamebox {

class OVMenuPage : public platform::ui::ViewController {
public:
    explicit OVMenuPage(std::string title) : title_(std::move(title)) {}
    const std::string& title() const { return title_; }

protected:
    void loadView() override;

private:
    std::string title_;
};

class OVSuHomeVC : public OVMenuPage {
public:
    OVSuHomeVC() : OVMenuPage("首页") {}
    void setLoginOutBlock(std::function<void()> block) { loginOutBlock_ = std::move(block); }
    // What the logout control does.
    void loginOut();

protected:
    void loadView() override;

private:
    std::function<void()> loginOutBlock_;
};

} // namespace sdk::gamebox
