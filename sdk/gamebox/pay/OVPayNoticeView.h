#pragma once
// The payment result card the pay flows show over a dimming cover: one
// status line and two buttons that hand the outcome current at the tap
// (an error or none, and a status text) to the pay centre. doCancel (back
// to the game) removes the card first; doGo (to the box app) keeps it, as
// the pay centre's callback removes the whole cover. Without a callback a
// button does nothing.
//
// Ownership: the cover view holds the card. Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdk::gamebox {

class OVPayNoticeView : public platform::ui::View {
public:
    static constexpr const char* kNib = "OVPayNoticeView";
    using PayError = std::optional<std::string>; // none for success
    using Block = std::function<void(const PayError& error, const std::string& status)>;

    static std::shared_ptr<OVPayNoticeView> create();
    void awakeFromNib();

    PayError payError;
    std::string payStatus;
    std::shared_ptr<platform::ui::Label> statusL() const { return statusL_; }
    void setGoToGameBlock(Block block) { goToGameBlock_ = std::move(block); }
    void setGoToApplyBlock(Block block) { goToApplyBlock_ = std::move(block); }

    void doCancel();
    void doGo();
    std::shared_ptr<platform::ui::Button> cancelButton() const { return cancel_; }
    std::shared_ptr<platform::ui::Button> goButton() const { return go_; }

private:
    Block goToGameBlock_, goToApplyBlock_;
    std::shared_ptr<platform::ui::Label> statusL_;
    std::shared_ptr<platform::ui::Button> cancel_, go_;
};

} // namespace sdk::gamebox
