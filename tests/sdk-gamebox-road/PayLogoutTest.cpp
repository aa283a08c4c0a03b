// The game logs out while the pay centre shows the player a success the
// player has not tapped yet: the game hears that success through the whole
// road ("SDK_CALLBACK_PAY" with "error" 0), at once, never a failure. The
// logout changes when the game is told, never what.

#include "SessionFixture.h"

#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVPayPlug.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"

using namespace sdk::gamebox;
using platform::ui::TestDriver;

namespace {

class PayLogout : public gbtest::Sessions {
protected:
    bool noticeReads(OVNewPayVC& centre, const std::string& text) {
        return runtime().runUntil([&] {
            return centre.isNoticeUp() && centre.noticeView()->statusL()->text() == text;
        });
    }
};

} // namespace

TEST_F(PayLogout, UnderANoticeOfSuccessTheGameHearsTheSuccess) {
    launch();
    struct Case {
        const char* name;
        const char* platform;
        unsigned style;
        const char* appSays; // the payment app's answer, for the app way
        const char* notice;
    };
    const Case cases[] = {
        {"web pay confirmed by the poll", R"({"reset": true, "confirmAt": 1})", 1, nullptr, "支付成功"},
        {"nothing to pay", R"({"reset": true, "code11": true})", 2, nullptr, "支付成功"},
        {"the app's 9000", R"({"reset": true})", 5, "9000", "充值成功"},
        {"the app's 8000, then the poll's confirmation", R"({"reset": true, "confirmAt": 1})", 5, "8000", "支付成功"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control("/__pay", c.platform);
        // payInTheApp waits for the app's first order.
        platform::PaymentAppClient::defaultService().clear();
        shellLogIn("boxminor");
        const size_t heard = payErrors().size();
        gamePays();
        auto centre = loadedCentre();
        ASSERT_TRUE(centre);
        if (c.appSays) {
            payInTheApp(*centre);
            ASSERT_FALSE(HasFatalFailure());
            appAnswers(c.appSays);
        } else {
            payWith(runtime(), *centre, c.style);
            ASSERT_FALSE(HasFatalFailure());
            if (c.style == 1) {
                ASSERT_TRUE(runtime().runUntil([&] {
                    auto nav = centre->navigationController();
                    return nav && std::dynamic_pointer_cast<OVWebPayVC>(nav->viewControllers().back());
                }));
                runtime().frames(40);
                TestDriver::postDidBecomeActive();
            }
        }
        ASSERT_TRUE(noticeReads(*centre, c.notice)) << driver().dumpTree();
        ASSERT_EQ(payErrors().size(), heard) << "not told before the tap";

        gameLogsOut();
        runtime().frames(5);
        ASSERT_EQ(payErrors().size(), heard + 1) << "told at once";
        EXPECT_EQ(payErrors().back(), "0") << "the success the client saw";
        runtime().frames(60);
        EXPECT_EQ(payErrors().size(), heard + 1) << "told once";
        EXPECT_FALSE(payCentre()) << "the centre ends with its session";
        EXPECT_FALSE(OVPayPlug::sharedInstance().isAwaitingResult());
    }
    expectOrdersOfTheirAskers();
}
