// The welfare page as the player meets it: each pack's row (claim button
// states, the remaining-share bar, the texts, the heights), claiming against
// the fake platform (success reloads with the code, a refusal only tells, a
// failure says nothing, two taps send two claims), copying a code and the
// alert 0.1 s later, coloured by system version.

#include "ListServer.h"

#include "platform/device/Clipboard.h"
#include "platform/device/DeviceProfile.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextMeasure.h"
#include "sdk/gamebox/menu/OVSuWelfareVC.h"

#include <cairo.h>

#include <cmath>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

// Border of a claim button that cannot be tapped; an enabled one has the accent colour.
constexpr Color kLightGrey{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};

// Opens the page's one list and builds the packs it is given. A pack's row comes in two classes,
// `OVGetGiftCell` with the claim button and `OVCopyGiftCell` with the code, and asking `cell` for
// one of them also checks which the list chose.
class Welfare : public gbtest::ListServer {
protected:
    void TearDown() override {
        // The clipboard is shared by the whole process, so a copied code must not be left for the
        // next test.
        platform::Clipboard::setText("");
        ListServer::TearDown();
    }
    // The gift list shown, once `rows` packs are in and the header is gone.
    std::shared_ptr<OVWelfareBaseVC> show(size_t rows) {
        // The wait is for exactly `rows` packs, so a test has to pass the number it scripted.
        auto pager = showPager<OVSuWelfareVC>(OVSuWelfareVC::kIdentifier);
        if (!pager) return nullptr;
        auto list = pager->list();
        EXPECT_TRUE(waitUntil([&] { return list->itemCount() == rows; }));
        driver_.advance(0.5);
        return list;
    }
    // `fields` is appended after the defaults, so a test changes a default by giving its key a
    // second time: "percentage" is first "50" and then, say, "0". This relies on the JSON reader
    // keeping the last of two equal keys. "getstatus" has no default.
    static std::string gift(const std::string& id, const std::string& fields) {
        return R"({"ID": ")" + id + R"(", "name": "礼包)" + id +
               R"(", "excerpt": "金币x100", "part_num": "3", "percentage": "50", "instructions": "说明)" + id + "\"" +
               (fields.empty() ? "" : ", " + fields) + "}";
    }
    template <class Cell>
    std::shared_ptr<Cell> cell(const std::shared_ptr<OVWelfareBaseVC>& list, int row) {
        // Without animation, so the row is in view, and has a cell, by the next line.
        list->tableView()->scrollToRow({0, row}, false);
        return std::dynamic_pointer_cast<Cell>(list->tableView()->cellForRow({0, row}));
    }
    // Excerpt height as a label measures it: Pango at 205 points, 12 points, whole points.
    static double excerptHeight(const std::string& text) {
        return std::ceil(TextMeasure::boundingRect(text, 12, {205, 1e9}, TextWrap::Word).height);
    }
};

TEST_F(Welfare, EachPackShowsItsState) {
    // Pack 1 is claimed but has an empty code, so it keeps the claim row instead of the copy row.
    // Pack 4 sends its numbers as JSON numbers where the others use strings. Packs 5 and 6 lie
    // outside 0 to 100.
    lists(R"({"gifts": [)" + gift("1", R"("getstatus": "1", "code": "")") + "," +
          gift("2", R"("getstatus": "0", "percentage": "0")") + "," + gift("3", R"("percentage": "100")") + "," +
          gift("4", R"("percentage": 35, "part_num": 7)") + "," + gift("5", R"("percentage": "-20")") + "," +
          gift("6", R"("percentage": "120")") + "]}");
    auto list = show(6);
    ASSERT_TRUE(list);
    auto form = formsTo("Card/lists").at(0).get("params");
    EXPECT_EQ(form.get("username").asText(), "u1");
    EXPECT_EQ(form.get("gid").asText(), "g7");
    EXPECT_EQ(form.get("pagecode").asText(), "1");
    EXPECT_EQ(list->tableView()->frame(), (Rect{0, 0, 300, OVListPageVC::listAreaHeight() - 44}));
    EXPECT_FALSE(list->tableView()->showsVerticalScrollIndicator());

    struct Case {
        int row;
        bool enabled;
        const char* disabledTitle;
        double bar;
        const char* residue;
        const char* count;
    };
    // The bar is 150 points at 100 %: 50 gives 75 and 35 gives 52.5. Values are not clamped, so
    // -20 gives -30 and 120 gives 180. Only a share of exactly 0 reads as sold out; at -20 the
    // button stays enabled.
    const Case cases[] = {
        {0, false, "已领取", 75, "剩余:50%", "已有3人领取"},
        {1, false, "已抢完", 0, "剩余:0%", "已有3人领取"},
        {2, true, nullptr, 150, "剩余:100%", "已有3人领取"},
        {3, true, nullptr, 52.5, "剩余:35%", "已有7人领取"},
        {4, true, nullptr, -30, "剩余:-20%", "已有3人领取"},
        {5, true, nullptr, 180, "剩余:120%", "已有3人领取"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto row = cell<OVGetGiftCell>(list, c.row);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->getBtn()->isEnabled(), c.enabled);
        // An enabled button's title is not part of the case, so null skips the check.
        if (c.disabledTitle) {
            EXPECT_EQ(row->getBtn()->currentTitle(), c.disabledTitle);
        }
        EXPECT_EQ(row->getBtn()->borderColor(), c.enabled ? listAccentColor() : kLightGrey);
        EXPECT_DOUBLE_EQ(row->lineView()->frame().width, c.bar);
        EXPECT_EQ(row->residueL()->text(), c.residue);
        EXPECT_EQ(row->countL()->text(), c.count);
        EXPECT_EQ(row->typeL()->text(), "礼包" + std::to_string(c.row + 1));
        EXPECT_EQ(row->contentL()->text(), "金币x100");
    }
}

TEST_F(Welfare, RowHeightsFollowTheDescription) {
    const std::string longText = "金币x100，强化石x20，高级经验丹x5，坐骑进阶丹x3，宠物口粮x10，限时称号一个";
    // Both packs have the same long excerpt, so their heights differ only by what each kind of row
    // adds: 99 for the claim row, 84.5 for the copy row.
    lists(R"({"gifts": [)" + gift("1", R"("excerpt": ")" + longText + "\"") + "," +
          gift("2", R"("excerpt": ")" + longText + R"(", "getstatus": "1", "code": "C2")") + "]}");
    auto list = show(2);
    ASSERT_TRUE(list);
    double L = excerptHeight(longText);
    // Makes sure the text really wraps; with a single line the heights would not show that they
    // follow it.
    EXPECT_GT(L, TextMeasure::lineHeight(12) * 2); // several lines
    EXPECT_DOUBLE_EQ(list->tableView()->rectForRow({0, 0}).height, L + 99);
    EXPECT_DOUBLE_EQ(list->tableView()->rectForRow({0, 1}).height, L + 84.5);
    // A claimed pack with a code gets the copy row, unlike a claimed pack without one.
    auto claimed = cell<OVCopyGiftCell>(list, 1);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->codeL()->text(), "C2");
    EXPECT_EQ(claimed->typeL()->text(), "礼包2");
    EXPECT_EQ(claimed->contentL()->text(), longText);
}

TEST_F(Welfare, ANegativeShareDrawsNoBar) {
    lists(R"({"gifts": [)" + gift("1", R"("percentage": "-20")") + "]}");
    auto list = show(1);
    ASSERT_TRUE(list);
    auto row = cell<OVGetGiftCell>(list, 0);
    ASSERT_TRUE(row);
    // Taken from the screen, as the screenshot below is read in screen coordinates.
    Rect bar = TestDriver::screenFrame(*row->lineView());
    std::string path = testsupport::tempPath("welfare-negative.png");
    ASSERT_TRUE(driver_.screenshot(path));
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    // Left of the bar's origin, where a bar of width -30 would reach.
    int x = int((bar.x - 8) * 2), y = int((bar.y + 1) * 2);
    // The stride is in bytes, so the row offset is added to the byte pointer before the cast to
    // 32-bit pixels.
    auto* rowPixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                                        size_t(y) * cairo_image_surface_get_stride(image));
    // Copied out before the surface, which owns the pixels, is destroyed.
    uint32_t p = rowPixels[x];
    cairo_surface_destroy(image);
    int g = int((p >> 8) & 0xff), b = int(p & 0xff);
    EXPECT_GT(b, 200) << std::hex << p; // white, not orange
    EXPECT_GT(g, 200) << std::hex << p;
}

TEST_F(Welfare, AClaimTellsThenReloadsWithTheCode) {
    auto list = show(3);
    ASSERT_TRUE(list);
    // Row 1 holds the pack with the ID 2, which the claim has to send as "cardid".
    auto row = cell<OVGetGiftCell>(list, 1);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver_.tap(row->getBtn()));
    ASSERT_TRUE(asked("Card/receive", 1));
    auto claim = formsTo("Card/receive").at(0);
    EXPECT_EQ(claim.get("headers").get("Content-Type").asText(), "text/html");
    EXPECT_EQ(claim.get("params").get("username").asText(), "u1");
    EXPECT_EQ(claim.get("params").get("cardid").asText(), "2");
    ASSERT_TRUE(waitUntil([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts().front(), "领取成功");
    // The second list request is the reload that a successful claim sets off, and it starts again
    // from page 1.
    ASSERT_TRUE(asked("Card/lists", 2));
    EXPECT_EQ(pagesAsked("Card/lists").back(), "1");
    // The request being counted does not mean its reply has been taken in, so the wait is for the
    // model to change.
    ASSERT_TRUE(waitUntil([&] { return list->dataSource()[1]->claimed(); }));
    driver_.advance(0.5);
    // The same row is now of the other class, and its code carries the pack's ID and the player's
    // name.
    auto claimed = cell<OVCopyGiftCell>(list, 1);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->codeL()->text(), "CODE-2-u1");
}

TEST_F(Welfare, ARefusalOnlyTellsAndAFailureSaysNothing) {
    auto list = show(3);
    ASSERT_TRUE(list);
    // The replies are used in order: the first tap gets a refusal ("a" is 0, where a success has
    // 1) with a text to show, the second an empty body.
    script("Card/receive", R"([{"body": {"a": 0, "b": "您已领取过该礼包"}}, {"mode": "empty"}])");
    ASSERT_TRUE(driver_.tap(cell<OVGetGiftCell>(list, 0)->getBtn()));
    ASSERT_TRUE(waitUntil([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts().front(), "您已领取过该礼包");
    // Without this the refusal's toast would still be there when the second claim is checked for
    // silence.
    clearToasts();
    ASSERT_TRUE(driver_.tap(cell<OVGetGiftCell>(list, 0)->getBtn()));
    ASSERT_TRUE(asked("Card/receive", 2));
    // There is no event to wait for when nothing should happen, so a full second passes before the
    // check.
    settleFor(1);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(countOf("Card/lists"), 1u); // neither reloaded
    EXPECT_FALSE(list->dataSource()[0]->claimed());
}

TEST_F(Welfare, TwoQuickTapsSendTwoClaims) {
    auto list = show(3);
    ASSERT_TRUE(list);
    // Both replies are held back for half a second, so the first claim is still open when the
    // second tap comes.
    script("Card/receive", R"([{"mode": "delay", "seconds": 0.5, "body": {"a": 1, "b": "领取成功"}},
                               {"mode": "delay", "seconds": 0.5, "body": {"a": 0, "b": "您已领取过该礼包"}}])");
    auto button = cell<OVGetGiftCell>(list, 0)->getBtn();
    ASSERT_TRUE(driver_.tap(button));
    EXPECT_TRUE(button->isEnabled()); // stays enabled while the claim is under way
    ASSERT_TRUE(driver_.tap(button));
    ASSERT_TRUE(asked("Card/receive", 2));
    auto claims = formsTo("Card/receive");
    // Both claims name the same pack: the page does not hold back the second one, and the
    // platform's answer decides.
    EXPECT_EQ(claims[0].get("params").get("cardid").asText(), "1");
    EXPECT_EQ(claims[1].get("params").get("cardid").asText(), "1");
}

TEST_F(Welfare, CopyPutsTheCodeOnThePasteboardThenAlerts) {
    struct Case {
        const char* version;
        bool orange;
    };
    // The orange title starts above 8.2. "8.2.1" counts as 8.2 here and stays plain, while "8.3"
    // is coloured.
    const Case cases[] = {{"8.2", false}, {"8.3", true}, {"9.0", true}, {"8.2.1", false}};
    lists(R"({"gifts": [)" + gift("1", R"("getstatus": "1", "code": "ABC-123")") + "]}");
    auto list = show(1);
    ASSERT_TRUE(list);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // A copy of the current profile with only the version changed, set before the tap that
        // leads to the alert.
        auto profile = platform::DeviceProfile::current();
        profile.systemVersion = c.version;
        platform::DeviceProfile::setCurrent(profile);
        // Emptied in each round, or the code copied in the round before would satisfy the check.
        platform::Clipboard::setText("");
        auto row = cell<OVCopyGiftCell>(list, 0);
        ASSERT_TRUE(row);
        ASSERT_TRUE(driver_.tap(row->copyBtn()));
        EXPECT_EQ(platform::Clipboard::getText(), "ABC-123");
        // The code is on the clipboard at once, but the alert is not up yet.
        EXPECT_FALSE(list->presentedViewController());
        // 0.08 s is just short of the 0.1 s delay; the 0.04 s after it bring the total to 0.12 s,
        // just past it.
        driver_.advance(0.08);
        EXPECT_FALSE(list->presentedViewController());
        driver_.advance(0.04);
        auto alert = std::dynamic_pointer_cast<AlertController>(list->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "礼包码已复制");
        // The text after the colon is the pack's own "instructions".
        EXPECT_EQ(alert->message(), "使用说明：说明1");
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0].title, "知道了");
        EXPECT_EQ(alert->actions()[0].style, AlertController::ActionStyle::Default);
        EXPECT_EQ(alert->actions()[0].hasTitleColor, c.orange);
        if (c.orange) {
            EXPECT_EQ(alert->actions()[0].titleColor, listAccentColor());
        }
        // Lets the alert finish appearing before its action is tapped.
        driver_.advance(0.4);
        ASSERT_TRUE(alert->tapAction(0));
        driver_.advance(0.4);
        // The alert has to be gone before the next round, which begins by expecting none.
        EXPECT_FALSE(list->presentedViewController());
    }
}

TEST_F(Welfare, TheMenusWelfareTabShowsThePage) {
    auto menu = openMenuFromButton();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(driver_.tap(menu->tab(2)));
    auto pager = std::dynamic_pointer_cast<OVSuWelfareVC>(menu->childViewControllers()[2]);
    ASSERT_TRUE(pager);
    // With a single list there is no tab strip, and the content is one page of 300 points, so
    // there is nothing to swipe to.
    EXPECT_FALSE(pager->tabView());
    EXPECT_EQ(pager->scrollView()->contentSize().width, 300);
    ASSERT_TRUE(asked("Card/lists", 1));
    ASSERT_TRUE(waitUntil([&] { return pager->list()->itemCount() == 3; }));
    driver_.advance(0.5);
    EXPECT_TRUE(TestDriver::isShown(*pager->list()->tableView()->cellForRow({0, 0})));
    // Leaves the menu and lets it close before the fixture is torn down.
    menu->goBackGameVC();
    driver_.advance(0.5);
}

} // namespace
