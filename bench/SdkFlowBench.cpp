// The game-box SDK as a player meets it, against a local platform: a server
// in this process on 127.0.0.1 that answers each path with a reply made
// beforehand (the codec's body, or plain JSON), so the figures hold the
// SDK's work and the loopback, not a scripted server's.
//
// sdk_login_request: the login's request as the SDK makes it (the login's
// parameters encoded with the body codec, POSTed through the SDK transport on
// the engine's HTTP client, the reply decoded and read into the login model)
// against a bare libcurl POST of the same body bytes (zlib gzips the codec's
// numbers text, one easy handle kept for every request as a bare loop keeps
// it; the server closes each connection, so each POST still connects anew,
// as ours does), zlib inflating the reply and RapidJSON, the
// library the SDK parses with, parsing the reply's JSON into a plain model.
// The baseline leaves out the codec's own layers (the JSON writing, Base64
// and the numbers both ways), which gamebox_codec_* measure. The login's
// saving of the account (a sealed file) is left out of both: it is the
// login's bookkeeping, not its request.
//
// sdk_pay_centre_open and sdk_menu_home_open: from the call that opens the
// screen (the pay entry; the menu as the floating button presents it) to
// the first frame drawn with its reply applied (the pay ways; the home
// page's "Home/index" and then its messages, beside the menu's red counts), frames run back to back: each
// one moves the view layer's clock by a 1/64 s step, runs the engine queue
// (the replies) and draws the view layer over the game's clear at 1334x750
// pixels (667x375 points at scale 2). sdk_view_empty_frame is one such frame
// with nothing open: the figures read beside it.

#include "GameboxWire.h"
#include "HeadlessUiScene.h"
#include "CodecPairs.h"
#include "PairTurns.h"
#include "engine/files/AtomicFile.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/CurlSetup.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/ReplyModels.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/ui/REZWindowManager.h"
#include "sdk/net/Endpoints.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using platform::Value;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Value json(const char* text) { return Value::fromJson(text).value_or(Value()); }

// ---- The local platform ----

struct CannedReply {
    std::string contentType;
    std::string body;
};

// Answers every request on one connection and closes it (the SDK sends each
// POST on a connection of its own): the reply of the request's path, else
// 404. One thread; stopped by its destructor.
class CannedServer {
public:
    explicit CannedServer(std::map<std::string, CannedReply> replies) : replies_(std::move(replies)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) return;
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CannedServer() {
        stopping_ = true;
        if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    bool ok() const { return port_ != 0; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    long served() const { return served_; }

private:
    void serve() {
        while (!stopping_) {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                if (stopping_) return;
                continue;
            }
            timeval limit{5, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            answer(connection);
            close(connection);
        }
    }
    void answer(int connection) {
        std::string request;
        char buffer[16384];
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        for (;;) {
            if (headerEnd != std::string::npos && request.size() >= wanted) break;
            ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
            if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos)
                wanted = headerEnd + 4 + contentLength(request.substr(0, headerEnd));
        }
        const size_t pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find_first_of(" ?", pathStart) - pathStart);
        auto found = replies_.find(path);
        const CannedReply missing{"application/json", "{\"error\":\"not found\"}"};
        const CannedReply& reply = found == replies_.end() ? missing : found->second;
        std::string head = std::string(found == replies_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                           "\r\nContent-Type: " + reply.contentType +
                           "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        std::string out = head + reply.body;
        for (size_t sent = 0; sent < out.size();) {
            ssize_t n = send(connection, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
        ++served_;
    }
    static size_t contentLength(const std::string& head) {
        for (size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
            if (strncasecmp(head.c_str() + line + 2, "Content-Length:", 15) == 0)
                return size_t(std::strtoul(head.c_str() + line + 17, nullptr, 10));
        }
        return 0;
    }

    std::map<std::string, CannedReply> replies_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long> served_{0};
    std::thread thread_;
};

// The login's parameters as the login form sends them.
Value loginParameters() {
    Value p = Value::dictionary();
    p.set("z", Value("player01"));
    p.set("b", Value("secret1"));
    p.set("c", Value("iPhone12,1"));
    p.set("d", Value("g7"));
    p.set("e", Value("00000000-0000-0000-0000-000000000000"));
    p.set("f", Value("1200"));
    p.set("x", Value("a3"));
    return p;
}

const char* kLoginReply = R"({"z": "1", "b": "player01", "c": "secret1", "d": "0cc175b9c0f1b6a831c399e269772661",
    "e": "1700000000", "x": "登录成功", "sid": "sid1700000000", "rz": "1", "ic": "0", "isck": "1", "frz": "0",
    "nrz": "1", "lmit": "0"})";
const char* kPayWaysReply = R"({"code": "1", "msg": "ok", "ttb": "100", "djq": "12.5", "discount": "0.95",
    "data": [{"z": "2", "d": "way2"}, {"z": "1", "d": "way1"}, {"z": "3", "d": "way3"}, {"z": "4", "d": "way4"}]})";
const char* kHomeReply = R"({"a": 1, "c": {"uinfo": {"nicename": "逍遥客", "avatar": "", "money": "120", "djq": "30"},
    "post": {"t_desc": "双旦狂欢：充值满100送50", "url": ""},
    "ginfo": {"fanli": "单日充值满100元返10%，满500元返15%，次日发放到游戏邮箱。"}}})";
const char* kCountsReply = R"({"a": "1", "c": {"posts": {"log": "2"}, "card": {"total": "3", "log": "1"}}})";
const char* kNewsReply = R"({"total_page": 4, "now_page": 1, "lists": [
    {"tag": "活动", "post_title": "第1条消息", "url": "", "time": "2026-12-01", "pic": ""},
    {"tag": "公告", "post_title": "第2条消息", "url": "", "time": "2026-12-02", "pic": ""},
    {"tag": "活动", "post_title": "第3条消息", "url": "", "time": "2026-12-03", "pic": ""}]})";

std::string apiPath(const char* path) { return std::string("/sdkapicoupon/") + path; }

// The platform for the whole run, stopped at exit.
CannedServer* platformServer() {
    static std::unique_ptr<CannedServer> server = [] {
        std::map<std::string, CannedReply> replies;
        replies[apiPath(sdk::gamebox::api::kLogin)] = {"text/html", bench::encodedReply(json(kLoginReply))};
        replies[apiPath(sdk::gamebox::api::kPayWays)] = {"application/json", bench::encodedReply(json(kPayWaysReply))};
        replies[apiPath(sdk::gamebox::api::kHomeIndex)] = {"application/json", json(kHomeReply).toJson()};
        replies[apiPath(sdk::gamebox::api::kHomeNumber)] = {"application/json", json(kCountsReply).toJson()};
        replies[apiPath(sdk::gamebox::api::kNewsLists)] = {"application/json", json(kNewsReply).toJson()};
        auto made = std::make_unique<CannedServer>(std::move(replies));
        if (!made->ok()) made.reset();
        return made;
    }();
    return server.get();
}

// The SDK's setting: an app bundle with "OV.plist" and the SDK's resource
// bundle, the user defaults in a scratch folder, the platform's host, and an
// engine queue of its own; all put back at the end.
class SdkSetting {
public:
    SdkSetting() {
        // The heap as the codec pairs before this suite leave it in a full
        // run (blocks up to 32 MiB from the heap, its top never given back),
        // so that this suite alone measures the same: with glibc's defaults a
        // shrinking heap top costs a TLB shoot-down on every CPU (a login
        // took 4 ms), and large blocks are fresh mappings faulted in.
        codecpairs::prepareHeap(0);
        folder_ = std::filesystem::temp_directory_path() / ("sdk-flow-bench-" + std::to_string(getpid()));
        const auto app = folder_ / "App.app";
        std::filesystem::create_directories(app);
        std::filesystem::create_directories(folder_ / "writable");
        std::error_code error;
        std::filesystem::copy(std::string(ENGINE_SOURCE_DIR) + "/sdk/gamebox/resources/DEROD.bundle",
                              app / "DEROD.bundle", std::filesystem::copy_options::recursive, error);
        std::ofstream(app / "OV.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ORVIK_APPKEY</key><string>key1</string><key>ORVIK_GAMEID</key><string>g7</string>
<key>ORVIK_APPID</key><string>a3</string><key>ORVIK_AGENT</key><string>ag9</string></dict></plist>
)";
        sdk::gamebox::NSStringURLEncode::setApplicationBundlePath(app.string());
        platform::SecretStore::setKeyFilePath((folder_ / "keys/sdk-secret.key").string());
        platform::UserDefaults::standard().configure((folder_ / "writable").string(),
                                                     [](const std::string& path, const std::string& bytes, unsigned mode) {
                                                         return engine::AtomicFile::write(path, bytes.data(), bytes.size(),
                                                                                          mode);
                                                     });
        previous_ = engine::getEngineScheduler();
        scheduler_ = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler_);
        if (CannedServer* server = platformServer()) {
            setenv("GAMEBOX_WEB_HOST", server->base().c_str(), 1);
            sdk::net::Endpoints::reload((folder_ / "none").string());
            ok_ = true;
        }
        sdk::gamebox::ShareVale::distroyInstance();
        auto& share = sdk::gamebox::ShareVale::sharedInstance();
        share.setUserName(Value("player01"));
        share.setChanelid(Value("1200"));
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
    }
    ~SdkSetting() {
        sdk::gamebox::REZHelperBtn::resetShared();
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::ShareVale::distroyInstance();
        unsetenv("GAMEBOX_WEB_HOST");
        sdk::net::Endpoints::reload((folder_ / "none").string());
        sdk::gamebox::NSStringURLEncode::setApplicationBundlePath("");
        engine::setEngineScheduler(previous_);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    SdkSetting(const SdkSetting&) = delete;
    SdkSetting& operator=(const SdkSetting&) = delete;

    bool ok() const { return ok_; }
    engine::Scheduler& scheduler() { return *scheduler_; }

    // Runs the engine queue until `done`, asleep while nothing was
    // delivered; false after `seconds`.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
        auto* client = engine::network::HttpClient::getInstance();
        const auto start = Clock::now();
        for (;;) {
            // Read before the pump: a delivery posted during it ends the wait at once.
            const uint64_t posted = client->getDeliveriesPosted();
            scheduler_->update(0.0f);
            if (done()) return true;
            if (secondsSince(start) > seconds) return false;
            client->waitForDeliveries(posted, 0.5);
        }
    }

private:
    std::filesystem::path folder_;
    std::shared_ptr<engine::Scheduler> previous_, scheduler_;
    bool ok_ = false;
};

// ---- sdk_login_request ----

// What the bare side reads from the reply: the login model's fields.
struct PlainLogin {
    std::string code, userName, password, sign, sinceTime, message, sid, rz, isCancel, isck, frz, rzStatus, lmitTime;
};

std::string stringMember(const rapidjson::Document& d, const char* name) {
    auto found = d.FindMember(name);
    return found != d.MemberEnd() && found->value.IsString()
               ? std::string(found->value.GetString(), found->value.GetStringLength())
               : std::string();
}

size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

class BareLogin {
public:
    explicit BareLogin(const std::string& url) : url_(url) {
        platform::net::ensureCurlGlobal();
        // The numbers text of the same parameters: gzipped here, it is the
        // body ours sends byte for byte.
        numbersText_ = bench::inflateAll(*sdk::gamebox::DecodeGzipBase64::codingJSON(loginParameters()));
        replyJson_ = json(kLoginReply).toJson();
        headers_ = curl_slist_append(nullptr, "Content-Type: text/html");
        headers_ = curl_slist_append(headers_, "Expect:");
        // One easy handle for every login, as a bare loop keeps it (the
        // server closes each connection, so only the handle is kept).
        easy_ = curl_easy_init();
        if (!easy_) return;
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT, 10L);
    }
    ~BareLogin() {
        if (easy_) curl_easy_cleanup(easy_);
        curl_slist_free_all(headers_);
    }
    BareLogin(const BareLogin&) = delete;
    BareLogin& operator=(const BareLogin&) = delete;

    const std::string& numbersText() const { return numbersText_; }

    // One login; false when it failed.
    bool run() {
        const std::string body = bench::gzipText(numbersText_);
        std::string reply;
        if (!easy_) return false;
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &reply);
        const CURLcode result = curl_easy_perform(easy_);
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 200) return false;
        benchmark::DoNotOptimize(bench::inflateAll(reply));
        rapidjson::Document d;
        d.Parse(replyJson_.data(), replyJson_.size());
        if (d.HasParseError() || !d.IsObject()) return false;
        PlainLogin login{stringMember(d, "z"),  stringMember(d, "b"),   stringMember(d, "c"),   stringMember(d, "d"),
                         stringMember(d, "e"),  stringMember(d, "x"),   stringMember(d, "sid"), stringMember(d, "rz"),
                         stringMember(d, "ic"), stringMember(d, "isck"), stringMember(d, "frz"), stringMember(d, "nrz"),
                         stringMember(d, "lmit")};
        benchmark::DoNotOptimize(login);
        return login.code == "1";
    }

private:
    std::string url_, numbersText_, replyJson_;
    curl_slist* headers_ = nullptr;
    CURL* easy_ = nullptr;
};

// One login through the SDK's transport, as the login makes it; false when
// it failed.
bool sdkLogin(SdkSetting& setting) {
    std::optional<sdk::gamebox::LoginResult> result;
    bool failed = false;
    sdk::gamebox::NetWorkManager::sharedInstance().PostCouponURL(
        sdk::gamebox::api::kLogin, loginParameters(),
        [&](const std::optional<Value>& object) {
            if (!object || object->type() != Value::Type::Dictionary || !(object->get("z") == Value("1"))) {
                failed = true;
                return;
            }
            result = sdk::gamebox::LoginResult::responseWithDic(*object);
        },
        [&](const std::optional<std::string>&) { failed = true; });
    return setting.pumpUntil([&] { return result || failed; }) && result;
}

constexpr int kLoginIterations = 20;

void loginRequest(benchmark::State& state, pairturns::Side side) {
    constexpr const char* kPair = "sdk_login_request";
    if (pairturns::replayKept(state, kPair, side)) return;
    SdkSetting setting;
    if (!setting.ok()) return state.SkipWithError("no local platform");
    BareLogin bare(sdk::gamebox::apiBase() + sdk::gamebox::api::kLogin);
    // The same bytes on the wire.
    if (bench::inflateAll(*sdk::gamebox::DecodeGzipBase64::codingJSON(loginParameters())) != bare.numbersText())
        return state.SkipWithError("the two bodies differ");
    bool ok = true;
    const long servedBefore = platformServer()->served();
    pairturns::runPair(state, kPair, side, [&] { ok = sdkLogin(setting) && ok; }, [&] { ok = bare.run() && ok; });
    if (!ok) return state.SkipWithError("a login failed");
    state.counters["requests"] = double(platformServer()->served() - servedBefore);
}

void LoginOurs(benchmark::State& state) { loginRequest(state, pairturns::Side::Ours); }
void LoginBaseline(benchmark::State& state) { loginRequest(state, pairturns::Side::Baseline); }

// ---- Screens opened to their first frame ----

// The view layer headless with the SDK over it: the driver's clock (made
// before the scene, which it would reset) and a game window whose root
// controller hosts the game frame, as the application's.
class Screens {
public:
    Screens() : scene_(1334, 750, 2) {
        if (!scene_.ok()) return;
        auto root = std::make_shared<platform::ui::ViewController>();
        root->setView(scene_.gameView());
        if (auto window = platform::ui::Application::instance().keyWindow()) window->setRootViewController(root);
        for (int i = 0; i < 4; ++i) frame();
    }
    bool ok() const { return scene_.ok() && setting_.ok(); }
    SdkSetting& setting() { return setting_; }

    // One frame: the clock's step, the engine queue, the view layer drawn.
    void frame() {
        driver_.advance(1.0 / 64);
        setting_.scheduler().update(0.0f);
        scene_.frame();
    }
    // Frames until `shown` holds after one; false after `seconds`.
    bool framesUntil(const std::function<bool()>& shown, int* frames, double seconds = 10) {
        const auto start = Clock::now();
        for (*frames = 0;;) {
            frame();
            ++*frames;
            if (shown()) return true;
            if (secondsSince(start) > seconds) return false;
        }
    }
    // Untimed, after a screen closed: its transitions end and the frames
    // settle.
    void settle() {
        driver_.advance(1);
        for (int i = 0; i < 4; ++i) frame();
    }

private:
    SdkSetting setting_;
    platform::ui::TestDriver driver_;
    bench::HeadlessUiScene scene_;
};

constexpr int kOpenIterations = 10;

// A screen just opened: whether its first frame with the reply was drawn,
// and how it closes.
struct Opening {
    std::function<bool()> shown;
    std::function<void()> close;
};

// Times each opening (`open`, an empty `shown` when nothing opened) to its
// first frame with the reply.
void timeOpenings(benchmark::State& state, const std::function<Opening()>& open, const char* failure) {
    Screens screens;
    if (!screens.ok()) return state.SkipWithError("no GL surface or local platform");
    long frames = 0, opened = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Opening opening = open();
        int count = 0;
        if (!opening.shown || !screens.framesUntil(opening.shown, &count)) return state.SkipWithError(failure);
        state.SetIterationTime(secondsSince(start));
        frames += count;
        ++opened;
        opening.close();
        screens.settle();
    }
    state.counters["frames"] = opened ? double(frames) / double(opened) : 0.0;
}

// The root controller that presents the SDK's screens.
std::shared_ptr<platform::ui::ViewController> gameRoot() {
    auto window = platform::ui::Application::instance().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

void PayCentreOpen(benchmark::State& state) {
    timeOpenings(state, [] {
        sdk::gamebox::OVNewPayVC::loadToPayVCWithroleid("role1", "srv1", "6.00", "cp9", "元宝", "60元宝", {}, {});
        auto root = gameRoot();
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(
            root ? root->presentedViewController() : nullptr);
        auto centre = nav ? std::dynamic_pointer_cast<sdk::gamebox::OVNewPayVC>(nav->viewControllers().front()) : nullptr;
        if (!centre) return Opening{};
        // Shown once its pay-ways reply took the HUD away; the reply's
        // discount tells it from a failure's exit.
        return Opening{[centre] { return centre->hud() == nullptr && centre->discount() < 0.99f; },
                       [centre] { centre->closePayCentre(); }};
    }, "the pay centre did not show its pay ways");
}

void MenuHomeOpen(benchmark::State& state) {
    timeOpenings(state, [] {
        // As the floating button presents the menu.
        auto menu = std::dynamic_pointer_cast<sdk::gamebox::OVSuspendVC>(platform::ui::Storyboard::instantiate(
            sdk::gamebox::OVSuspendVC::kBoard, sdk::gamebox::OVSuspendVC::kIdentifier));
        auto root = gameRoot();
        if (!menu || !root) return Opening{};
        menu->setModalPresentationStyle(platform::ui::ModalPresentationStyle::Custom);
        root->present(menu, true);
        auto home = menu->childViewControllers().empty()
                        ? nullptr
                        : std::dynamic_pointer_cast<sdk::gamebox::OVSuHomeVC>(menu->childViewControllers().front());
        if (!home) return Opening{};
        return Opening{[home] { return !home->msgData().empty(); }, [menu] { menu->dismiss(false); }};
    }, "the home page did not show its messages");
}

void ViewEmptyFrame(benchmark::State& state) {
    Screens screens;
    if (!screens.ok()) return state.SkipWithError("no GL surface or local platform");
    for (auto _ : state) {
        const auto start = Clock::now();
        screens.frame();
        state.SetIterationTime(secondsSince(start));
    }
}

void opened(benchmark::internal::Benchmark* b, int iterations) {
    b->UseManualTime()->Iterations(iterations)->Repetitions(pairturns::kRepetitions);
    pairturns::extremes(b);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(LoginOurs)->Name("sdk_login_request/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kLoginIterations>);
BENCHMARK(LoginBaseline)->Name("sdk_login_request/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<kLoginIterations>);
BENCHMARK(PayCentreOpen)->Name("sdk_pay_centre_open")->Apply([](auto* b) { opened(b, kOpenIterations); });
BENCHMARK(MenuHomeOpen)->Name("sdk_menu_home_open")->Apply([](auto* b) { opened(b, kOpenIterations); });
BENCHMARK(ViewEmptyFrame)->Name("sdk_view_empty_frame")->Apply([](auto* b) { opened(b, 200); });
