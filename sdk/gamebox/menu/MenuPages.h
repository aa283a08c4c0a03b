#pragma once
// The customer-service menu page as a placeholder until its own screen
// comes: a controller with a title label, registered on the "OVSuspendVC"
// board under its identifier. The home page is OVSuHomeVC.h.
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
