// ui_snapshot [<screen> <file.png>]: renders a registered screen of the
// SDK's view layer with fixture data, headless, for people to look at.
// Screens: "toast", "loading", "alert", "regis" (the publisher's test login), "speed-button",
// "speed-panel", "realname" (the game-box real-name form), "login-0" to "login-4" (the game-box
// login panel in each mode: login form, account and phone registration, logging in,
// registering). Without arguments every screen is written to snapshots/<screen>.png under the
// build folder.
// "game-over": the play-time limit's notice over the game window.
// "floating-button": the game-box floating button, out at the right edge.
// "floating-menu": the floating menu opened from it (home page).
// "menu-home": the menu's home page with fixture data; "menu-messages": the messages page over it.
// "menu-trade": the menu's trade page with three listings; "menu-vouchers": the my-vouchers
// page with a voucher of each state.
// "welfare", "server-opening": the menu on its welfare and server-opening tabs with fixture lists.
// "subname": the game-box sub-account screen with three sub-accounts.
// "login-screen": the game-box login screen (its window, backdrop and form) over the game.
// "menu-web": a menu web page ("个人中心") slid in over the menu, its progress line part-way.

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/RegisController.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/account/OVGameOverView.h"
#include "sdk/gamebox/account/OVLoginView.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/menu/OVSuCouponVC.h"
#include "sdk/gamebox/menu/OVSuHomeMsgVC.h"
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/menu/OVSuKaiFuVC.h"
#include "sdk/gamebox/menu/OVSuTradeVC.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"
#include "sdk/gamebox/menu/OVSuWelfareVC.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/ui/REZWindowManager.h"
#include "sdk/gamebox/ui/OVProgressDP.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "speed-overlay/Acc.h"
#include "speed-overlay/AccTouch.h"
#include "speed-overlay/KeyWindowHook.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// The windows of the screen being rendered (the Application holds them weakly).
std::vector<std::shared_ptr<Window>> shown;
// The login screen keeps its own window until it closes.
std::shared_ptr<sdk::gamebox::OVAlterLoginVC> loginScreen;

// A landscape phone screen with a grey game window, as the SDK sees it.
std::shared_ptr<Window> gameWindow() {
    Application::instance().setScreen({667, 375}, 2);
    auto window = Window::create({0, 0, 667, 375});
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    root->view()->setBackgroundColor({0.55, 0.6, 0.65, 1});
    window->makeKeyAndVisible();
    shown.push_back(window);
    return window;
}

// The game-box login panel centred on the game in one mode, with sample
// input; its images from the SDK bundle copied beside the build's sample.
void loginPanel(TestDriver& driver, int mode) {
    auto window = gameWindow();
    std::error_code error;
    auto build = std::filesystem::canonical("/proc/self/exe", error).parent_path().parent_path();
    sdk::gamebox::NSStringURLEncode::setApplicationBundlePath((build / "samples/demo").string());
    auto view = sdk::gamebox::OVLoginView::loadFromNib();
    if (!view) return;
    view->setCenter({333.5, 187.5});
    window->rootViewController()->view()->addSubview(view);
    view->setUsingStyle(mode);
    if (mode == 0) {
        view->loginName.lock()->setText("player01");
        view->loginPwd.lock()->setText("secret1");
    } else if (mode == 2) {
        view->registerName.lock()->setText("13800138000");
        view->selectBtn.lock()->setSelected(true);
    } else if (mode >= 3) {
        view->setCurrentUserName("player01");
        view->setUsingStyle(mode); // the greeting names the account
    }
    driver.advance(0.35);
}

// The floating button after a login, brought out of its tuck, with the
// bundle's icon (no web host is set here).
void floatingButtonOut(TestDriver& driver) {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    sdk::gamebox::NSStringURLEncode::setApplicationBundlePath((exe.parent_path().parent_path() / "samples/demo").string());
    // The button and its menu are a played account session's, as after a login.
    using sdk::gamebox::AccountSession;
    AccountSession::play(AccountSession::begin(platform::Value("u1"), std::nullopt, std::nullopt, std::nullopt),
                         platform::Value("u1_1"));
    auto button = sdk::gamebox::REZHelperBtn::shared();
    button->setSession(AccountSession::played());
    button->create();
    driver.advance(0.1);
    driver.tap(Point{660, 130});
    driver.advance(1);
}

// Fixture replies of the menu's list pages (no platform to ask).
const char* const kTradeReply = R"({"total_page": 1, "now_page": 1, "lists": [
    {"tradeId": "57", "prices": "88", "server": "双线1服", "time": "2026-12-01 10:00", "devicetype": "0",
     "gamename": "仙侠传奇", "title": "满级战士，全套装备", "pic1": ""},
    {"tradeId": "58", "prices": "320", "server": "电信3服", "time": "2026-12-02 18:30", "devicetype": "1",
     "gamename": "仙侠传奇", "title": "法师号，带稀有坐骑", "pic1": ""},
    {"tradeId": "59", "prices": "1200", "server": "双线7服", "time": "2026-12-03 09:15", "devicetype": "2",
     "gamename": "仙侠传奇", "title": "区服第一，双端互通", "pic1": ""}]})";
const char* const kCouponReply = R"({"total_page": 1, "now_page": 1, "lists": [
    {"status": "0", "use": "0", "gamename": "仙侠传奇", "av_time": "2026-12-01至2026-12-31", "coupon_money": "10", "pay_money": "100"},
    {"status": "0", "use": "1", "gamename": "仙侠传奇", "av_time": "2026-11-01至2026-11-30", "coupon_money": "5", "pay_money": "50"},
    {"status": "0", "use": "2", "gamename": "仙侠传奇", "av_time": "2026-10-01至2026-10-31", "coupon_money": "30", "pay_money": "300"},
    {"status": "1", "use": "0", "gamename": "仙侠传奇", "av_time": "2026-09-01至2026-09-30", "coupon_money": "3", "pay_money": "30"}]})";
// The menu opened from the floating button on the tab with this index; its
// page, or null.
std::shared_ptr<ViewController> menuTab(TestDriver& driver, int index) {
    floatingButtonOut(driver);
    driver.tap(Point{617, 130});
    driver.advance(0.5);
    auto menu = std::dynamic_pointer_cast<sdk::gamebox::OVSuspendVC>(sdk::gamebox::REZHelperBtn::shared()->menu());
    if (!menu || !menu->tab(index)) return nullptr;
    driver.tap(menu->tab(index));
    driver.advance(0.1);
    const auto& pages = menu->childViewControllers();
    return size_t(index) < pages.size() ? pages[size_t(index)] : nullptr;
}

// The home page's fixture: "Home/index"'s "c" and "News/lists"'s "lists".
const char* const kHomeData = R"({"uinfo": {"nicename": "逍遥客", "avatar": "", "money": "120", "djq": "30"},
    "post": {"t_desc": "双旦狂欢：充值满100送50，限时三天", "url": ""},
    "ginfo": {"fanli": "单日充值满100元返10%，满500元返15%，满1000元返20%。返利次日发放到游戏邮箱，请注意查收。活动期间每个角色限领一次。"}})";
const char* const kHomeNews = R"([
    {"tag": "活动", "post_title": "双旦狂欢充值返利", "url": "", "time": "12-20", "pic": ""},
    {"tag": "公告", "post_title": "12月22日停服维护公告", "url": "", "time": "12-19", "pic": ""},
    {"tag": "公告", "post_title": "新区“凌霄殿”火爆开启", "url": "", "time": "12-18", "pic": ""}])";
const char* const kMessagesReply = R"({"total_page": 2, "now_page": 1, "lists": [
    {"tag": "活动", "post_title": "双旦狂欢充值返利，累计充值赢限定坐骑", "url": "", "time": "2026-12-20", "pic": ""},
    {"tag": "公告", "post_title": "12月22日停服维护公告", "url": "", "time": "2026-12-19", "pic": ""},
    {"tag": "公告", "post_title": "新区“凌霄殿”火爆开启", "url": "", "time": "2026-12-18", "pic": ""}]})";

// A list page's reply as the platform would send it (no platform is asked here).
platform::Value fixtureReply(const char* json) { return platform::Value::fromJson(json).value_or(platform::Value()); }

const std::map<std::string, std::function<void(TestDriver&)>>& screens() {
    static const std::map<std::string, std::function<void(TestDriver&)>> map = {
        {"toast",
         [](TestDriver& driver) {
             gameWindow();
             sdk::gamebox::REZMessage::showMessage(std::string("登录成功 Login OK"));
             driver.advance(0.1);
         }},
        {"loading",
         [](TestDriver& driver) {
             auto window = gameWindow();
             auto dp = sdk::gamebox::OVProgressDP::initWithFrame({261.5, 120, 144, 85});
             dp->setBackgroundColor(Color::white());
             window->addSubview(dp);
             dp->showWithTitle("正在登陆");
             driver.advance(0.35);
         }},
        {"alert",
         [](TestDriver& driver) {
             gameWindow();
             auto alert = AlertController::create("实名认证", "根据国家规定，游戏用户需要进行实名认证。");
             alert->addAction("取消", AlertController::ActionStyle::Cancel, {});
             alert->addAction("去认证", AlertController::ActionStyle::Default, {});
             AlertController::presentFromKeyWindow(alert);
             driver.advance(0.3);
         }},
        {"regis",
         [](TestDriver& driver) {
             auto window = gameWindow();
             window->rootViewController()->present(std::make_shared<sdk::RegisController>("100200300"), false);
             driver.advance(0.5);
         }},
        {"speed-button",
         [](TestDriver& driver) {
             gameWindow();
             speed_overlay::installKeyWindowHook(); // the driver reset the Application
             speed_overlay::acc::acc_showTouch();
             driver.advance(0.3); // snapped to the left edge, not yet hidden
         }},
        {"login-0", [](TestDriver& driver) { loginPanel(driver, 0); }},
        {"login-1", [](TestDriver& driver) { loginPanel(driver, 1); }},
        {"login-2", [](TestDriver& driver) { loginPanel(driver, 2); }},
        {"login-3", [](TestDriver& driver) { loginPanel(driver, 3); }},
        {"login-4", [](TestDriver& driver) { loginPanel(driver, 4); }},
        {"speed-panel",
         [](TestDriver& driver) {
             gameWindow();
             speed_overlay::installKeyWindowHook();
             speed_overlay::acc::acc_showOperation();
             driver.advance(0.3);
         }},
        {"game-over",
         [](TestDriver& driver) {
             auto window = gameWindow();
             window->addSubview(sdk::gamebox::OVGameOverView::initWithFrame(Application::instance().screenBounds()));
             driver.settle();
         }},
        {"floating-button",
         [](TestDriver& driver) {
             gameWindow();
             floatingButtonOut(driver);
         }},
        {"floating-menu",
         [](TestDriver& driver) {
             gameWindow();
             floatingButtonOut(driver);
             driver.tap(Point{617, 130});
             driver.advance(0.5);
         }},
        {"menu-home",
         [](TestDriver& driver) {
             gameWindow();
             if (auto page = std::dynamic_pointer_cast<sdk::gamebox::OVSuHomeVC>(menuTab(driver, 0))) {
                 page->initUIWithData(fixtureReply(kHomeData));
                 page->takeMessages(fixtureReply(kHomeNews));
             }
             driver.advance(0.5);
         }},
        {"menu-messages",
         [](TestDriver& driver) {
             gameWindow();
             auto home = std::dynamic_pointer_cast<sdk::gamebox::OVSuHomeVC>(menuTab(driver, 0));
             if (!home) return;
             home->loadMsgVC();
             driver.advance(1);
             auto menu = home->parentViewController();
             if (auto page = std::dynamic_pointer_cast<sdk::gamebox::OVSuHomeMsgVC>(menu->childViewControllers().back()))
                 page->takeReply(fixtureReply(kMessagesReply), true);
             driver.advance(0.5);
         }},
        {"menu-trade",
         [](TestDriver& driver) {
             gameWindow();
             if (auto page = std::dynamic_pointer_cast<sdk::gamebox::OVSuTradeVC>(menuTab(driver, 3)))
                 page->takeReply(fixtureReply(kTradeReply), true);
             driver.advance(0.5);
         }},
        {"menu-vouchers",
         [](TestDriver& driver) {
             auto window = gameWindow();
             std::error_code error;
             auto build = std::filesystem::canonical("/proc/self/exe", error).parent_path().parent_path();
             sdk::gamebox::NSStringURLEncode::setApplicationBundlePath((build / "samples/demo").string());
             auto page = std::dynamic_pointer_cast<sdk::gamebox::OVSuCouponVC>(
                 Storyboard::instantiate("OVSuspendVC", sdk::gamebox::OVSuCouponVC::kIdentifier));
             if (!page) return;
             window->rootViewController()->addChildViewController(page);
             page->view()->setCenter({333.5, 187.5});
             window->rootViewController()->view()->addSubview(page->view());
             page->takeReply(fixtureReply(kCouponReply), true);
             driver.advance(0.5);
         }},
        {"menu-web",
         [](TestDriver& driver) {
             // The page view shows nothing here (no WebKit); the line has run 1 s.
             gameWindow();
             FakeWebViewBackend::install(false);
             auto home = menuTab(driver, 0);
             auto page = home ? sdk::gamebox::subpage::loadWebVcWithUrl(*home, "https://example.invalid/", "个人中心")
                              : nullptr;
             if (page) static_cast<FakeWebViewBackend*>(page->webView())->emitStart("https://example.invalid/");
             driver.advance(1);
             WebViewBackend::setFactory(nullptr);
         }},
        {"welfare",
         [](TestDriver& driver) {
             // Gift packs: one claimed with its code, one open, one taken by
             // this player without a code, one with nothing left.
             gameWindow();
             auto pager = std::dynamic_pointer_cast<sdk::gamebox::OVSuWelfareVC>(menuTab(driver, 2));
             if (!pager || !pager->list()) return;
             pager->list()->takeReply(fixtureReply(R"({"total_page": 1, "now_page": 1, "lists": [
                 {"ID": "1", "name": "新手礼包", "excerpt": "金币x1000，强化石x10，经验丹x5", "getstatus": "1",
                  "code": "XSLB-8F3K-22QD", "part_num": "128", "percentage": "87", "instructions": "游戏设置-兑换码"},
                 {"ID": "2", "name": "每日礼包", "excerpt": "体力x50，金币x500", "getstatus": "0", "code": "",
                  "part_num": "35", "percentage": "65", "instructions": "游戏设置-兑换码"},
                 {"ID": "3", "name": "公测礼包", "excerpt": "限定称号，坐骑进阶丹x3，宠物口粮x10，高级经验丹x5",
                  "getstatus": "1", "code": "", "part_num": "512", "percentage": "20", "instructions": ""},
                 {"ID": "4", "name": "周末礼包", "excerpt": "钻石x20", "getstatus": "0", "code": "",
                  "part_num": "1000", "percentage": "0", "instructions": ""}]})"),
                                     true);
             driver.advance(0.5);
         }},
        {"server-opening",
         [](TestDriver& driver) {
             // The open servers, with the dynamic-opening notice.
             gameWindow();
             auto pager = std::dynamic_pointer_cast<sdk::gamebox::OVSuKaiFuVC>(menuTab(driver, 1));
             if (!pager || !pager->list(0)) return;
             pager->list(0)->takeReply(fixtureReply(R"({"total_page": 3, "now_page": 1, "auto": true, "lists": [
                 {"servername": "双线1服", "day": "12-01", "hour": "10:00"},
                 {"servername": "双线2服", "day": "12-03", "hour": "10:00"},
                 {"servername": "电信3服 · 龙腾四海纪念服", "day": "12-05", "hour": "14:00"},
                 {"servername": "双线4服", "day": "12-08", "hour": "10:00"},
                 {"servername": "双线5服", "day": "12-10", "hour": "20:00"}]})"),
                                       true);
             driver.advance(0.5);
         }},
        {"realname",
         [](TestDriver& driver) {
             // The real-name form over a dimmed game, centred, refusal allowed.
             auto window = gameWindow();
             auto cover = View::create({0, 0, 667, 375});
             cover->setBackgroundColor(Color::black(0.2));
             auto form = sdk::gamebox::REZRealNameView::realNameView();
             form->setCenter({667.0 / 2, 375.0 / 2});
             cover->addSubview(form);
             window->addSubview(cover);
             form->realNameF()->setText("张三");
             driver.advance(0.1);
         }},
        {"pay-centre",
         [](TestDriver& driver) {
             // The pay centre for 6.00 with every row (no platform to ask),
             // platform coins selected.
             auto window = gameWindow();
             // A payment needs a player logged in: an account session the
             // game plays, its account stored in user defaults of a scratch
             // directory, kept in memory once set.
             char dir[] = "/tmp/ui_snapshot_XXXXXX";
             if (mkdtemp(dir)) {
                 platform::UserDefaults::standard().configure(
                     dir, [](const std::string& path, const std::string& bytes, unsigned) {
                         std::ofstream out(path, std::ios::binary);
                         out << bytes;
                         return bool(out);
                     });
                 using sdk::gamebox::AccountSession;
                 AccountSession::play(AccountSession::begin(platform::Value("player01"), platform::Value("abc123"),
                                                            platform::Value("sid-1"), std::nullopt),
                                      platform::Value("player01_1"));
                 std::error_code ec;
                 std::filesystem::remove_all(dir, ec);
             }
             sdk::gamebox::OVNewPayVC::loadToPayVCWithroleid("role1", "srv1", "6.00", "cp", "60元宝", "元宝",
                                                            nullptr, nullptr);
             driver.advance(0.5);
             ProgressHUD::hideFor(window, false);
             auto nav = std::dynamic_pointer_cast<NavigationController>(
                 window->rootViewController()->presentedViewController());
             if (nav)
                 if (auto centre = std::dynamic_pointer_cast<sdk::gamebox::OVNewPayVC>(nav->viewControllers().front()))
                     centre->setPayStyle(3);
             driver.advance(0.5);
         }},
        {"pay-coupons",
         [](TestDriver& driver) {
             auto window = gameWindow();
             auto chooser = sdk::gamebox::OVCouponsVC::create();
             chooser->setMoney("6.00");
             chooser->setModalPresentationStyle(ModalPresentationStyle::Custom);
             window->rootViewController()->present(chooser, false);
             driver.advance(0.5);
         }},
        {"pay-notice",
         [](TestDriver& driver) {
             auto window = gameWindow();
             auto cover = View::create({0, 0, 667, 375});
             cover->setBackgroundColor(Color::black(0.4));
             auto card = sdk::gamebox::OVPayNoticeView::create();
             card->setCenter({667.0 / 2, 375.0 / 2});
             cover->addSubview(card);
             window->addSubview(cover);
             driver.advance(0.1);
         }},
        {"subname",
         [](TestDriver& driver) {
             // Presented over the game as after a login; the rows are fixture
             // data (no platform to ask).
             auto window = gameWindow();
             auto screen = sdk::gamebox::REZSubNameVC::create();
             window->rootViewController()->present(screen, false);
             std::vector<sdk::gamebox::REZSubNameModel> rows;
             for (const char* nickname : {"小号1", "打金号", "仓库"}) {
                 sdk::gamebox::REZSubNameModel model;
                 model.nickname = platform::Value(nickname);
                 rows.push_back(model);
             }
             screen->setDataSource(rows);
             screen->nameL()->setText("player01");
             driver.advance(0.5);
         }},
        {"login-screen",
         [](TestDriver& driver) {
             // Opened over the game with the stored style 0, a name typed in;
             // the backdrop has dimmed and the form has dropped in.
             gameWindow();
             std::error_code error;
             auto build = std::filesystem::canonical("/proc/self/exe", error).parent_path().parent_path();
             sdk::gamebox::NSStringURLEncode::setApplicationBundlePath((build / "samples/demo").string());
             auto screen = sdk::gamebox::OVAlterLoginVC::loadAlterLoginVCResultSuccess(nullptr, nullptr);
             if (!screen) return;
             loginScreen = screen;
             screen->loginView()->loginName.lock()->setText("player01");
             screen->loginView()->loginPwd.lock()->setText("secret1");
             driver.advance(1);
         }},
    };
    return map;
}

bool snapshot(const std::string& screen, const std::string& path) {
    auto it = screens().find(screen);
    if (it == screens().end()) {
        std::fprintf(stderr, "ui_snapshot: no screen '%s'\n", screen.c_str());
        return false;
    }
    TestDriver driver;
    it->second(driver);
    bool written = driver.screenshot(path);
    speed_overlay::AccTouch::resetForTesting();
    sdk::gamebox::REZHelperBtn::resetShared();
    sdk::gamebox::REZWindowManager::shared().reset();
    shown.clear();
    if (loginScreen) loginScreen->goBackToPreviousWindow();
    driver.advance(0.6);
    loginScreen.reset();
    if (!written) return false;
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3) return snapshot(argv[1], argv[2]) ? 0 : 1;
    if (argc != 1) {
        std::fprintf(stderr, "usage: ui_snapshot [<toast|loading|alert|regis|speed-button|speed-panel|realname|game-over|login-0..login-4|subname|login-screen|floating-button|floating-menu|menu-home|menu-messages|menu-web|welfare|server-opening|menu-trade|menu-vouchers|pay-centre|pay-coupons|pay-notice> <file.png>]\n");
        return 2;
    }
    std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path().parent_path() / "snapshots";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = true;
    for (const auto& [name, make] : screens()) ok = snapshot(name, (folder / (name + ".png")).string()) && ok;
    return ok ? 0 : 1;
}
