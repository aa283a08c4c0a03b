/*
 * Builds the real-name form in code, sends the typed name and number to the platform and passes
 * the outcome to a delegate. Loading goes through a registered body: loadFromNib makes the
 * subviews, awakeFromNib styles them, and layoutSubviews then arranges the buttons by the login
 * reply. Two flags steer the rest: submitting_ turns away a second request, and reported_ makes
 * whatever comes after the report a log line. Whoever opens the form has to set the session before
 * a submission, and the delegate before an outcome can be told.
 */
#include "sdk/gamebox/account/REZRealNameView.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

#include <mutex>

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// The interface file's geometry.
constexpr Rect kFormFrame{0, 0, 300, 310};
// The button row keeps 18 points free on both sides of the 300-wide form: 18 + 124 = 142, a gap of
// 16, then 158 + 124 = 282. The submit button alone spans the same stretch, 18 + 264 = 282.
constexpr Rect kSubmitFrame{158, 230, 124, 44};
constexpr Rect kRefuseFrame{18, 230, 124, 44};
constexpr Rect kSubmitAloneFrame{18, 230, 264, 44};
constexpr Color kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
constexpr Color kOrange{1, 0.5, 0, 1};

// No value means there is no text to show, for an absent reply field as well as for JSON null. A
// number is turned into its description, so it can still be shown.
std::optional<std::string> toastText(const Text& value) {
    if (!value || value->isNull()) return std::nullopt;
    return value->type() == Value::Type::Text ? value->asText() : platform::description(*value);
}

// The field sits in its frame's own coordinates with 10 points free on the left and right: a
// 264-wide frame gets a 244-wide field.
std::shared_ptr<TextField> field(const std::shared_ptr<View>& frame, const std::string& placeholder) {
    auto f = TextField::create({10, 0, frame->frame().width - 20, frame->frame().height});
    f->setPlaceholder(placeholder);
    f->setFontSize(15);
    frame->addSubview(f);
    return f;
}

std::shared_ptr<Button> button(const std::string& title, Color background, Color titleColor, Rect frame) {
    auto b = Button::create(frame);
    b->setTitle(title);
    b->setTitleColor(titleColor);
    b->setFontSize(16);
    b->setBackgroundColor(background);
    return b;
}

} // namespace

// call_once lets realNameView() call this at each load without registering again. In the body,
// loadFromNib has to precede awakeFromNib, which uses the subviews without a null check. The form
// must already be held by a shared_ptr, because loadFromNib calls shared_from_this().
void REZRealNameView::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] {
        Nib::registerNib(kNibName, [] {
            auto form = std::make_shared<REZRealNameView>(kFormFrame);
            form->setName(kNibName);
            form->loadFromNib();
            form->awakeFromNib();
            return std::vector<std::shared_ptr<View>>{form};
        });
    });
}

std::shared_ptr<REZRealNameView> REZRealNameView::realNameView() {
    registerNib();
    auto form = std::dynamic_pointer_cast<REZRealNameView>(UIViewExtension::ViewFromXib(kNibName));
    if (!form) return nullptr;
    form->setFrame(kFormFrame);
    // No reply is set yet, so both buttons show side by side until setReponse brings one.
    form->layoutSubviews();
    return form;
}

void REZRealNameView::loadFromNib() {
    setBackgroundColor(Color::white());
    setCornerRadius(8);
    setClipsToBounds(true);

    auto title = Label::create({0, 18, 300, 25});
    title->setText("实名认证");
    title->setFontSize(18);
    title->setBold(true);
    title->setTextAlignment(TextAlignment::Center);
    addSubview(title);
    auto tip = Label::create({18, 50, 264, 40});
    tip->setText("根据国家相关规定，游戏用户需要进行实名认证，信息仅用于身份验证");
    tip->setFontSize(12);
    tip->setNumberOfLines(2);
    tip->setTextColor({0.4, 0.4, 0.4, 1});
    addSubview(tip);

    auto nameFrame = View::create({18, 100, 264, 44});
    nameFrame->setName("nameView");
    addSubview(nameFrame);
    auto name = field(nameFrame, "请输入真实姓名");
    name->setName("realNameF");
    name->setReturnKeyType(ReturnKeyType::Next);
    auto numberFrame = View::create({18, 156, 264, 44});
    numberFrame->setName("numberView");
    addSubview(numberFrame);
    auto number = field(numberFrame, "请输入身份证号码");
    number->setName("userNumberF");
    number->setReturnKeyType(ReturnKeyType::Done);

    auto refuse = button("暂不认证", {0.9, 0.9, 0.9, 1}, Color::darkGray(), kRefuseFrame);
    refuse->setName("refuseBtn");
    addSubview(refuse);
    auto submit = button("立即认证", kOrange, Color::white(), kSubmitFrame);
    submit->setName("btn");
    addSubview(submit);

    // The buttons belong to the form's own view tree; a strong pointer in their actions would form
    // a cycle and keep the form alive.
    std::weak_ptr<REZRealNameView> weak = std::static_pointer_cast<REZRealNameView>(shared_from_this());
    submit->addTarget([weak](Button&) {
        if (auto self = weak.lock()) self->btnClick();
    });
    refuse->addTarget([weak](Button&) {
        if (auto self = weak.lock()) self->cancelBtnClick();
    });
    // Return moves from the name to the number, then ends editing.
    std::weak_ptr<TextField> weakNumber = number;
    name->setShouldReturnHook([weakNumber](TextField&) {
        if (auto next = weakNumber.lock()) next->becomeFirstResponder();
        return true;
    });
    number->setShouldReturnHook([](TextField& f) {
        f.resignFirstResponder();
        return true;
    });

    // These members are weak and the view tree does the owning, so they are set once the subviews
    // have been added. A subview that goes away reads as null through its accessor.
    nameView_ = nameFrame;
    numberView_ = numberFrame;
    realNameF_ = name;
    userNumberF_ = number;
    btn_ = submit;
    refuseBtn_ = refuse;
}

void REZRealNameView::awakeFromNib() {
    for (const auto& frame : {numberView(), nameView()}) {
        UIViewExtension::setLayerCornerRadius(*frame, 5);
        UIViewExtension::setLayerBorderWidth(*frame, 1, kLightGray);
    }
    UIViewExtension::setLayerCornerRadius(*btn(), 5);
    UIViewExtension::setLayerCornerRadius(*refuseBtn(), 5);
}

// The reply is stored before the layout runs, because the layout reads isMustRZ from it.
void REZRealNameView::setReponse(std::optional<LoginResult> response) {
    reponse_ = std::move(response);
    layoutSubviews();
}

void REZRealNameView::layoutSubviews() {
    auto submit = btn();
    auto refuse = refuseBtn();
    // Without both buttons there is nothing to arrange, as when setReponse is called on a form
    // whose subviews were not built.
    if (!submit || !refuse) return;
    submit->setFrame(kSubmitFrame);
    refuse->setFrame(kRefuseFrame);
    if (reponse_ && reponse_->isMustRZ) {
        refuse->setHidden(true);
        submit->setFrame(kSubmitAloneFrame);
    }
}

void REZRealNameView::touchesBegan(Point) { endEditing(); }

void REZRealNameView::endEditing() {
    auto responder = Keyboard::instance().firstResponder();
    // Focus is given up only when it lies inside this form, so editing elsewhere on the screen
    // goes on.
    if (responder && responder->isDescendantOf(*this)) responder->resignFirstResponder();
}

// Sends the two texts once. A success leaves submitting_ set, so a tap during the second before
// the report is refused too; a failure clears it and allows another try.
void REZRealNameView::btnClick() {
    endEditing();
    auto name = realNameF();
    auto number = userNumberF();
    if (!name || !number) return;
    if (submitting_ || reported_) {
        engine::log("gamebox: the real-name form is sent already");
        return;
    }
    // One submission at a time: the button waits for its reply.
    submitting_ = true;
    if (auto submit = btn()) submit->setEnabled(false);
    std::weak_ptr<REZRealNameView> weak = std::static_pointer_cast<REZRealNameView>(shared_from_this());
    // The texts go as they are: the platform judges them.
    OVLoginAPI(session_).postRealNameToServerWithRealName(
        Value(name->text()), Value(number->text()),
        [weak](const rzResult& result) {
            auto self = weak.lock();
            if (!self) return;
            if (self->reported_) {
                engine::log("gamebox: a real-name reply after the form's report changes nothing");
                return;
            }
            // Verified: the form stays sent until it reports.
            REZMessage::showMessage(toastText(result.mesage), self);
            // The result is copied into the delayed step, because the reference ends with this
            // callback. The refuse button still works during that second, so the form's life and
            // reported_ are tested anew.
            MainQueue::after(1, [weak, result] {
                auto self = weak.lock();
                if (!self) return;
                if (self->reported_) {
                    engine::log("gamebox: a real-name reply after the form's report changes nothing");
                    return;
                }
                auto delegate = self->delegate();
                // With nobody to take the report, the method stops before it touches the session
                // or the reply.
                if (!delegate || !delegate->respondsToREZRealNameView()) return;
                // Tested before the writes below, so an ended session leaves the stored state and
                // the reply as they were.
                if (!AccountSession::stillOpen(self->session_, "a real-name verification")) return;
                AccountSession::setIsRz(self->session_, result.rzStatus);
                // A form opened without a login reply has nothing to update.
                if (self->reponse_) {
                    self->reponse_->isMustRZ = result.isMustRZ;
                    self->reponse_->lmitTime = result.lmitTime;
                    self->reponse_->rzStatus = result.rzStatus;
                }
                self->report(delegate);
            });
        },
        [weak](const OVLoginAPI::Message& message) {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the reported_ test, since the request is over either way. The button
            // is enabled further down, for a form that has not reported; report() disabled it for
            // good otherwise.
            self->submitting_ = false;
            if (self->reported_) {
                engine::log("gamebox: a real-name failure after the form's report changes nothing");
                return;
            }
            REZMessage::showMessage(message, self);
            if (auto submit = self->btn()) submit->setEnabled(true);
        });
}

// submitting_ is not tested, so a refusal goes through while a submission is out. Its reply then
// finds reported_ set and stops.
void REZRealNameView::cancelBtnClick() {
    if (reported_) {
        engine::log("gamebox: the real-name form has reported already");
        return;
    }
    auto delegate = this->delegate();
    if (delegate && delegate->respondsToREZRealNameView()) report(delegate);
}

void REZRealNameView::report(const std::shared_ptr<REZRealNameDelegate>& delegate) {
    // The form leaves through one report: a late reply or a second tap after
    // it changes nothing.
    reported_ = true;
    if (auto submit = btn()) submit->setEnabled(false);
    if (auto refuse = refuseBtn()) refuse->setEnabled(false);
    // The delegate may drop the form: keep it for the call.
    auto keep = shared_from_this();
    // The reply is passed as a reference to the form's member. A delegate that needs it after the
    // call has to copy it.
    delegate->REZRealNameView(*this, reponse_);
}

} // namespace sdk::gamebox
