#pragma once
// The platform's notice after a login: a read-only text and a close button
// whose callback the owner sets (the owner fills the text, places the view,
// and takes it away in the callback). Made from the storyboard "OVUserShow"
// under "OVNoticeVC": a screen-sized clear view holding a centred white
// 300 x 300 panel with the title "公告", the text and the "关闭" button.
//
// Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace sdk::gamebox {

class OVNoticeVC : public platform::ui::ViewController {
public:
    using NoticeHiddenBlock = std::function<void(OVNoticeVC& notice)>;

    // The storyboard's scene (as Storyboard::instantiate("OVUserShow", "OVNoticeVC") gives it).
    static std::shared_ptr<OVNoticeVC> create();

    std::shared_ptr<platform::ui::TextView> textView() { return textView_.lock(); }
    const NoticeHiddenBlock& noticeHiddenBlock() const { return noticeHiddenBlock_; }
    void setNoticeHiddenBlock(NoticeHiddenBlock block) { noticeHiddenBlock_ = std::move(block); }

    // The close button's action: the callback when set, else nothing.
    void doCloseBtnClick();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::weak_ptr<platform::ui::TextView> textView_;
    NoticeHiddenBlock noticeHiddenBlock_;
};

} // namespace sdk::gamebox
