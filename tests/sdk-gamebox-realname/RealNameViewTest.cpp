// The real-name form driven as a player would, against the fake platform:
// its two layouts, a submission that succeeds (toast, then the report a
// second later), fails (texts kept), does not decode, or comes with no login
// reply, a refusal, a delegate that takes no report, a form gone before its
// second is up, and a touch that ends editing.

#include "tests/sdk-gamebox-net/AccountServer.h"
#include "platform/ui/Keyboard.h"
#include "platform/net/CurlSetup.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "tests/support/LookupGuard.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Digits 7 to 14 of the number are the birth date, 19800101 here and 20150101 in the one below.
// The fake platform's answer depends on it: after a success isRz ends as "1" for this number and
// as "2" for the minor's.
const char* kAdultId = "110105198001010016";
const char* kMinorId = "110105201501010017";

// The delegate double: it counts the reports and keeps the latest reply. Clearing responds stands
// for a delegate that does not take the report.
struct Recorder : REZRealNameDelegate {
    bool responds = true;
    int reports = 0;
    // Empty both before any report and after a report that carried no reply, so a test has to
    // check reports before it reads anything into this.
    std::optional<LoginResult> last;
    bool respondsToREZRealNameView() const override { return responds; }
    void REZRealNameView(class REZRealNameView&, const std::optional<LoginResult>& response) override {
        ++reports;
        last = response;
    }
};

// A login reply that demands verification: "frz" of "1" reads as isMustRZ, "nrz" as rzStatus and
// "b" as userName. "rz" is "1" while "nrz" is "0", so a test can tell which of the two a success
// changes.
LoginResult mustReply() {
    return LoginResult::responseWithDic(
        Value::fromJson(R"({"z": "1", "b": "player01", "rz": "1", "frz": "1", "nrz": "0", "lmit": "0"})").value());
}

class RealNameForm : public gbtest::AccountServer {
protected:
    // The stray log is cleared and the socket hook set before the server starts, so everything the
    // test itself connects to is covered by the checks in TearDown.
    void SetUp() override {
        AccountServer::SetUp();
        testsupport::lookup::clear();
        platform::net::setOpenSocketHook(testsupport::lookup::loopbackSocketsOnly);
        writePlist();
        ASSERT_TRUE(startServer());
        seed(R"({"accounts": [{"name": "player01", "password": "secret1", "rz": "1", "frz": "1"}]})");
        gbtest::playAs("player01");
        delegate_ = std::make_shared<Recorder>();
    }
    // The form goes first, while the game and server still stand. The stray checks come last, so
    // lookups and sockets made during the base teardown count as well.
    void TearDown() override {
        form_.reset();
        AccountServer::TearDown();
        platform::net::setOpenSocketHook(nullptr);
        EXPECT_TRUE(testsupport::lookup::strays().empty());
        EXPECT_TRUE(testsupport::lookup::refusedSockets().empty());
    }

    // The form centred on the game window, as the menu's home page shows it.
    void show(std::optional<LoginResult> reply) {
        // Replaces the form of an earlier call. The reply is set before the form joins the view
        // tree, and delegate_ is shared by each form a test shows.
        form_ = REZRealNameView::realNameView();
        ASSERT_TRUE(form_);
        form_->setReponse(std::move(reply));
        form_->setDelegate(delegate_);
        form_->setSession(AccountSession::current());
        form_->setCenter({667.0 / 2, 375.0 / 2});
        game_->rootViewController()->view()->addSubview(form_);
    }
    // Types through the driver as a player would. A failed assertion here leaves only this helper,
    // and the test goes on.
    void fill(const std::string& name, const std::string& number) {
        ASSERT_TRUE(driver_.type(form_->realNameF(), name));
        ASSERT_TRUE(driver_.type(form_->userNumberF(), number));
    }
    // Taps submit and waits for the toast on the form.
    std::string submit() {
        // Returns an empty text if no toast comes in time, which then fails the caller's
        // comparison. A toast left from an earlier submission would be taken for the new one, so
        // tests that submit twice advance 3 seconds in between.
        EXPECT_TRUE(driver_.tap(form_->btn()));
        std::string text;
        waitUntil([&] {
            for (const auto& sub : form_->subviews())
                if (sub->name() == "toast" && !sub->subviews().empty())
                    if (auto label = std::dynamic_pointer_cast<Label>(sub->subviews()[0])) text = label->text();
            return !text.empty();
        });
        return text;
    }

    // The view tree holds the form too once it is shown, so a test that wants it gone must both
    // remove it from its superview and reset this.
    std::shared_ptr<REZRealNameView> form_;
    std::shared_ptr<Recorder> delegate_;
};

} // namespace

TEST_F(RealNameForm, MustVerifyHidesRefuseAndWidensSubmit) {
    // Submit ends at x = 282 in both layouts: 18 + 264 alone, 158 + 124 beside the refuse button.
    // Having no login reply counts as being free to refuse.
    struct Case {
        const char* name;
        std::optional<LoginResult> reply;
        bool refuseShown;
        Rect submit;
    } cases[] = {
        {"must verify", mustReply(), false, {18, 230, 264, 44}},
        {"no reply", std::nullopt, true, {158, 230, 124, 44}},
        {"may refuse", LoginResult::responseWithDic(Value::fromJson(R"({"frz": "0"})").value()), true,
         {158, 230, 124, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.reply);
        EXPECT_EQ(form_->frame().size(), (Size{300, 310}));
        EXPECT_EQ(form_->refuseBtn()->isHidden(), !c.refuseShown);
        EXPECT_EQ(form_->btn()->frame(), c.submit);
        EXPECT_EQ(form_->nameView()->cornerRadius(), 5);
        EXPECT_EQ(form_->numberView()->borderWidth(), 1);
        EXPECT_EQ(form_->btn()->cornerRadius(), 5);
        EXPECT_EQ(form_->refuseBtn()->cornerRadius(), 5);
        // Takes this form off the game view, so the next case does not stack its own on top.
        form_->removeFromSuperview();
    }
}

TEST_F(RealNameForm, SuccessShowsTheMessageThenReportsASecondLater) {
    show(mustReply());
    fill("李四", kMinorId);
    EXPECT_EQ(submit(), "认证成功");
    // The submission is the latest request logged. "r" carries the typed name, "i" the login's
    // user name and "id" the number.
    Value seen = requests().at(requests().size() - 1);
    EXPECT_EQ(seen.get("params"),
              Value::fromJson(std::string(R"({"r":"李四","i":"player01","id":")") + kMinorId + R"("})").value());
    // 0.9 s is just short of the delay and 1.1 s just past it. Until then neither the shared isRz
    // nor the form's reply has changed, although the toast already says success.
    driver_.advance(0.9);
    EXPECT_EQ(delegate_->reports, 0);
    EXPECT_FALSE(ShareVale::sharedInstance().isRz());
    EXPECT_TRUE(form_->reponse()->isMustRZ);
    driver_.advance(0.2);
    ASSERT_EQ(delegate_->reports, 1);
    EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value("2"));
    ASSERT_TRUE(delegate_->last);
    EXPECT_FALSE(delegate_->last->isMustRZ);
    EXPECT_EQ(delegate_->last->rzStatus, Value("2"));
    ASSERT_TRUE(delegate_->last->lmitTime);
    // The bound has thirteen digits, so a time given in whole seconds, ten digits long, would fail
    // here.
    EXPECT_GT(std::stoll(delegate_->last->lmitTime->asText()), 1700000000000LL);
    // The rest of the reply is the login's own.
    EXPECT_EQ(delegate_->last->userName, Value("player01"));
    // Only rzStatus moved from "0" to "2"; rz still holds what the login sent.
    EXPECT_EQ(delegate_->last->rz, Value("1"));
    EXPECT_FALSE(form_->reponse()->isMustRZ);
    // The delayed report fires once; three more seconds bring no second one.
    driver_.advance(3);
    EXPECT_EQ(delegate_->reports, 1);
    EXPECT_TRUE(form_->superview()); // the form never removes itself
}

TEST_F(RealNameForm, ADelegateWithoutTheReportChangesNothing) {
    // The toast does not depend on the delegate, but the updates do: without a taker, isRz stays
    // unset and the reply keeps isMustRZ and its "0" status.
    delegate_->responds = false;
    show(mustReply());
    fill("李四", kAdultId);
    EXPECT_EQ(submit(), "认证成功");
    driver_.advance(2);
    EXPECT_EQ(delegate_->reports, 0);
    EXPECT_FALSE(ShareVale::sharedInstance().isRz());
    EXPECT_TRUE(form_->reponse()->isMustRZ);
    EXPECT_EQ(form_->reponse()->rzStatus, Value("0"));
}

TEST_F(RealNameForm, FailureKeepsTheTextsForAnotherTry) {
    show(mustReply());
    fill("李四", "12345");
    EXPECT_EQ(submit(), "身份证号码错误");
    // Waits past the second after which a success would have reported, so a late report would be
    // caught.
    driver_.advance(2);
    EXPECT_EQ(delegate_->reports, 0);
    EXPECT_EQ(form_->realNameF()->text(), "李四");
    EXPECT_EQ(form_->userNumberF()->text(), "12345");
    EXPECT_FALSE(ShareVale::sharedInstance().isRz());
    // Empty fields go as they are; the platform answers.
    form_->realNameF()->setText("");
    form_->userNumberF()->setText("");
    // Lets the previous toast go, or submit() would read the old text.
    driver_.advance(3);
    EXPECT_EQ(submit(), "请填写真实姓名");
    // Corrected, it goes through.
    form_->realNameF()->setText("李四");
    form_->userNumberF()->setText(kAdultId);
    driver_.advance(3);
    EXPECT_EQ(submit(), "认证成功");
    driver_.advance(1.1);
    EXPECT_EQ(delegate_->reports, 1);
    // The adult's number gives "1", where the minor's gives "2" in the success test.
    EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value("1"));
}

// A reply that does not decode shows the lost connection's toast; the form
// stays for another try.
TEST_F(RealNameForm, AnUndecodableReplyShowsTheConnectionToastAndTheFormStays) {
    show(mustReply());
    // One scripted reply is queued and the first submission uses it up; the second gets the fake
    // platform's ordinary answer.
    script("login/idcheck", R"([{"mode": "garbage"}])");
    fill("李四", kAdultId);
    EXPECT_EQ(submit(), "无法连接服务器");
    driver_.advance(3);
    EXPECT_EQ(delegate_->reports, 0);
    EXPECT_EQ(submit(), "认证成功");
    driver_.advance(1.1);
    EXPECT_EQ(delegate_->reports, 1);
}

TEST_F(RealNameForm, RefusePassesTheReplyUnchanged) {
    // "frz" of "0" leaves the refuse button visible, so it can be tapped.
    auto reply = LoginResult::responseWithDic(
        Value::fromJson(R"({"z": "1", "b": "player01", "rz": "1", "frz": "0", "nrz": "0", "lmit": "5"})").value());
    show(reply);
    ASSERT_TRUE(driver_.tap(form_->refuseBtn()));
    // A refusal is reported at once, with no clock advance, and without a request to the platform.
    ASSERT_EQ(delegate_->reports, 1);
    ASSERT_TRUE(delegate_->last);
    EXPECT_EQ(delegate_->last->rzStatus, Value("0"));
    EXPECT_EQ(delegate_->last->lmitTime, Value("5"));
    EXPECT_EQ(delegate_->last->userName, Value("player01"));
    EXPECT_FALSE(delegate_->last->isMustRZ);
    EXPECT_EQ(requests().size(), 0u);
    // A delegate without the report hears nothing.
    delegate_->responds = false;
    form_->cancelBtnClick();
    EXPECT_EQ(delegate_->reports, 1);
}

TEST_F(RealNameForm, WithoutALoginReplySuccessSetsIsRzAndPassesNone) {
    show(std::nullopt);
    fill("李四", kMinorId);
    EXPECT_EQ(submit(), "认证成功");
    driver_.advance(1.1);
    ASSERT_EQ(delegate_->reports, 1);
    // The report did come, as the count shows, but there was no login reply to update, so none is
    // passed or made up. The shared isRz is set all the same.
    EXPECT_FALSE(delegate_->last);
    EXPECT_FALSE(form_->reponse());
    EXPECT_EQ(ShareVale::sharedInstance().isRz(), Value("2"));
}

TEST_F(RealNameForm, AFormGoneBeforeItsSecondReportsNothing) {
    show(mustReply());
    fill("李四", kAdultId);
    EXPECT_EQ(submit(), "认证成功");
    // Both the superview's hold and the test's own have to go within the second. The pending
    // report then finds no form, and isRz stays unset too.
    form_->removeFromSuperview();
    form_.reset();
    driver_.advance(2);
    EXPECT_EQ(delegate_->reports, 0);
    EXPECT_FALSE(ShareVale::sharedInstance().isRz());
}

TEST_F(RealNameForm, ATouchOnTheFormEndsEditing) {
    show(mustReply());
    ASSERT_TRUE(driver_.type(form_->realNameF(), "李"));
    EXPECT_TRUE(form_->realNameF()->isFirstResponder());
    // Return moves on to the number, then ends editing.
    ASSERT_TRUE(driver_.pressReturn());
    EXPECT_TRUE(form_->userNumberF()->isFirstResponder());
    // The title row: no control there.
    driver_.tap(form_->convertToScreen({150, 30}));
    // The tap above lands at x = 150, the middle of the 300-wide form. Editing ends, but the text
    // typed so far stays.
    EXPECT_FALSE(Keyboard::instance().firstResponder());
    EXPECT_EQ(form_->realNameF()->text(), "李");
}
