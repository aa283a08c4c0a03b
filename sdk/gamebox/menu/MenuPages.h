#pragma once
// The page the menu shows for a tab whose screen is not on the "OVSuspendVC"
// board: a controller with a title label. Every tab has its own screen now
// (OVSuHomeVC.h, OVSuKaiFuVC.h, OVSuWelfareVC.h, OVSuTradeVC.h,
// OVSuServiceVC.h).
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

} // namespace sdk::gamebox
