// Web views on WebKitGTK, in a program of their own: WebKit needs a display
// (an Xvfb of our own when none is set) and must start before any script
// engine of the process, which engine-bench's other suites start.
//
// webview_load: loadURL of a 200 KiB page with four images on the local
// fixture server to did-finish, through engine::WebView (ours) against a
// bare WebKitWebView in an offscreen window with the same settings
// (baseline), both turning the GLib main context back to back.
// webview_idle_frame: a static 800x600 page shown, the idle frame (the pump,
// a clear, the view layer composited, a one-pixel readback; ours) against
// the same pump, clear and readback with one plain 800x600 RGBA texture,
// uploaded once and kept, drawn as a bare quad instead of the view layer
// (baseline): nothing changes, so a compositor keeps its texture.
// Both pairs time their two sides in the same turns (PairTurns.h, runPair).
// webview_idle_pump: the pump alone.

#include "bench/FailedRepetitions.h"
#include "bench/HeadlessUiScene.h"
#include "bench/PairTurns.h"
#include "engine/widgets/WebView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/web/WebKitWebViewBackend.h"
#include "tests/support/Peer.h"

#include <GLES3/gl3.h>
#include <EGL/egl.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

pid_t xvfb = -1; // our own display
testsupport::Peer* server = nullptr;
std::string pageUrl; // empty: no server

// A 64x64 24-bit BMP (12 KiB) of one colour.
std::string bmp(uint8_t r, uint8_t g, uint8_t b) {
    const int side = 64, size = 54 + side * side * 3;
    std::string out(size_t(size), '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xff);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    out[26] = 1;
    out[28] = 24;
    for (size_t i = 54; i < out.size(); i += 3) {
        out[i] = char(b);
        out[i + 1] = char(g);
        out[i + 2] = char(r);
    }
    return out;
}

// The page folder: 150 KiB of text and four 12 KiB images.
bool writePage(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    std::string html = "<!doctype html><html><body>";
    for (int i = 0; i < 4; ++i) {
        html += "<img src=\"i" + std::to_string(i) + ".bmp\">";
        std::ofstream(dir + "/i" + std::to_string(i) + ".bmp", std::ios::binary) << bmp(uint8_t(60 * i), 128, 200);
    }
    while (html.size() < 150 * 1024)
        html += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p>\n";
    html += "</body></html>";
    std::ofstream(dir + "/index.html", std::ios::binary) << html;
    return true;
}

// Starts Xvfb on a free display; its number, or -1 (waits up to 30 s).
int startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int error = posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (error != 0) {
        xvfb = -1;
        close(fds[0]);
        return -1;
    }
    std::string line;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 30000) > 0 && read(fds[0], &c, 1) == 1) line += c;
    close(fds[0]);
    if (line.empty() || line.back() != '\n') return -1;
    return std::atoi(line.c_str());
}

void stopXvfb() {
    if (xvfb <= 0) return;
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
}

// The first web view of the process, on its first frame, ends the EGL
// display that the headless scene's surface shares (EGL_BAD_DISPLAY after
// it): the scene's context is no longer current and every GL call of the
// frames after it does nothing: the first repetition of the first pair of
// every run had no GL (the idle frames took the pump's 15-20 us). One web
// view made and framed here, before any scene exists, takes that first time.
void primeWebViews() {
    engine::WebView* view = new engine::WebView();
    view->setFrame(0, 0, kWidth, kHeight);
    view->release();
}

bool setUp() {
    setenv("EGL_PLATFORM", "surfaceless", 0); // the game's GL stays headless
    const char* x11 = getenv("DISPLAY");
    if (!x11 || !*x11) {
        int number = startXvfb();
        if (number < 0) {
            fprintf(stderr, "webview-bench: no Xvfb, the web view benchmarks are skipped\n");
            return false;
        }
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    }
    platform::ui::web::prepareWebViews(); // before anything starts a script engine
    primeWebViews();
    std::string dir = std::filesystem::temp_directory_path().string() + "/webview-bench-" + std::to_string(getpid());
    if (!writePage(dir)) return false;
    server = new testsupport::Peer;
    if (!server->start(testsupport::httpFixture({"--port", "0", "--root", dir}))) return false;
    pageUrl = "http://127.0.0.1:" + std::to_string(server->port()) + "/index.html";
    return true;
}

// The shared headless frame; the game view is the web view's parent.
// `contextCurrent()`: whether its GL context is still the thread's (see
// primeWebViews); checked after a pair's timing, which errs when it is not.
struct Scene : bench::HeadlessUiScene {
    Scene() : HeadlessUiScene(kWidth, kHeight), context(eglGetCurrentContext()) {}
    bool contextCurrent() const { return context != EGL_NO_CONTEXT && eglGetCurrentContext() == context; }
    EGLContext context;
};

// Turns frames until done or 30 s.
template <typename Done>
bool pumpUntil(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        platform::ui::Application::instance().tick();
    }
    return true;
}

// Our side of webview_load: engine::WebView in the headless scene, frames
// turned back to back until did-finish.
struct OursLoader {
    Scene scene;
    engine::WebView* view = new engine::WebView();
    bool finished = false;
    int n = 0;
    OursLoader() {
        view->setOnDidFinishLoading([this](engine::WebView*, const std::string&) { finished = true; });
        view->setFrame(0, 0, kWidth, kHeight);
    }
    ~OursLoader() { view->release(); }
    bool load() {
        finished = false;
        view->loadURL(pageUrl + "?o" + std::to_string(n++));
        return pumpUntil([&] { return finished; });
    }
};

// The baseline of webview_load: a bare WebKitWebView in an offscreen window
// with the same context settings, the GLib main context turned back to back.
struct BareLoader {
    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool finished = false;
    int n = 0;
    BareLoader() {
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        context = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitSettings* settings = webkit_settings_new();
        g_object_set(G_OBJECT(settings), "enable-dns-prefetching", FALSE, "enable-page-cache", FALSE, nullptr);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
        g_object_unref(settings);
        window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_set_size_request(window, kWidth, kHeight);
        gtk_widget_show_all(window);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                         }),
                         &finished);
    }
    ~BareLoader() {
        g_signal_handlers_disconnect_by_data(view, &finished);
        gtk_widget_destroy(window);
        g_object_unref(context);
    }
    bool load() {
        finished = false;
        webkit_web_view_load_uri(view, (pageUrl + "?b" + std::to_string(n++)).c_str());
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!finished && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
        return finished;
    }
};

// Both views live in one process and load in the same turns
// (pairturns::runPair): the benchmark that runs first times both sides'
// loads and the other reports the times kept for it. Run one after the
// other, each benchmark met its own spell of the machine and of the fixture
// server: in two quiet full runs ours held (63.8 and 66.1 ms) while the
// baseline moved (70.4 and 65.4 ms, single repetitions up to 77.6 ms).
void webViewLoadPair(benchmark::State& state, pairturns::Side side) {
    if (pairturns::replayKept(state, "webview_load", side)) return;
    if (pageUrl.empty()) return state.SkipWithError("no display or no server");
    OursLoader ours;
    if (!ours.scene.ok()) return state.SkipWithError("no headless GL surface");
    BareLoader bare;
    // Each view's first load starts its web process and warms its caches.
    if (!ours.load() || !bare.load()) return state.SkipWithError("the page did not finish");
    bool failed = false;
    pairturns::runPair(
        state, "webview_load", side, [&] { failed |= !ours.load(); }, [&] { failed |= !bare.load(); });
    if (failed) state.SkipWithError("the page did not finish");
    if (!ours.scene.contextCurrent()) state.SkipWithError("the frame's GL context was lost");
}

void WebViewLoadOurs(benchmark::State& state) { webViewLoadPair(state, pairturns::Side::Ours); }
void WebViewLoadBaseline(benchmark::State& state) { webViewLoadPair(state, pairturns::Side::Baseline); }

// A static green page at 800x600, loaded and copied once.
struct ShownPage {
    engine::WebView* view = new engine::WebView();
    bool ready = false;
    ShownPage() {
        view->setOnDidFinishLoading([this](engine::WebView*, const std::string&) { ready = true; });
        view->setFrame(0, 0, kWidth, kHeight);
        view->loadHTMLString("<body style='margin:0;background:#0c0'><h1>static</h1></body>", "");
        ready = pumpUntil([this] { return ready; });
        // Settle: the first frames after the load draw and copy the page.
        for (int i = 0; i < 60; ++i) platform::ui::Application::instance().tick();
    }
    ~ShownPage() { view->release(); }
};

// Both frames with the page shown, timed in the same turns (runPair): ours
// pumps, clears, composites the view layer and reads back; the baseline
// pumps, clears, draws its kept texture of the page's size as a bare quad
// and reads back. Run one after the other, ours moved by 12 % between quiet
// full runs while the baseline held. Each side's main-thread CPU per frame
// is a counter (`main_thread_cpu_us`).
void webViewIdleFramePair(benchmark::State& state, pairturns::Side side) {
    if (pairturns::replayKept(state, "webview_idle_frame", side)) return;
    if (pageUrl.empty()) return state.SkipWithError("no display");
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    ShownPage page;
    if (!page.ready) return state.SkipWithError("the page did not finish");
    auto& ui = platform::ui::Application::instance();
    auto& compositor = platform::ui::Compositor::instance();
    bench::BareTexturedQuad quad(
        "attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }", kWidth,
        kHeight, GL_NEAREST);
    quad.upload(std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 200).data());
    bench::MainThreadCpu oursCpu, bareCpu;
    auto oursFrame = oursCpu.tallied([&] {
        ui.tick();
        scene.frame();
    });
    auto bareFrame = bareCpu.tallied([&] {
        ui.tick();
        scene.clear();
        quad.drawKept();
        scene.readBack();
    });
    // The page's texture and the driver's shader compiles: not idle frames.
    oursFrame();
    bareFrame();
    uint64_t renders = compositor.renderCount();
    pairturns::runPair(state, "webview_idle_frame", side, oursFrame, bareFrame, pairturns::Core::Quiet);
    if (!scene.contextCurrent()) state.SkipWithError("the frame's GL context was lost");
    const bool ours = side == pairturns::Side::Ours;
    state.counters["main_thread_cpu_us"] = (ours ? oursCpu : bareCpu).perFrameUs();
    pairturns::keepCounters("webview_idle_frame", ours ? pairturns::Side::Baseline : pairturns::Side::Ours,
                            {{"main_thread_cpu_us", (ours ? bareCpu : oursCpu).perFrameUs()}});
    if (ours) state.counters["overlay_renders"] = double(compositor.renderCount() - renders);
}

void WebViewIdleFrameOurs(benchmark::State& state) { webViewIdleFramePair(state, pairturns::Side::Ours); }
void WebViewIdleFrameBaseline(benchmark::State& state) { webViewIdleFramePair(state, pairturns::Side::Baseline); }

// The GLib pump with the static page shown (absolute target < 50 us).
void WebViewIdlePump(benchmark::State& state) {
    if (pageUrl.empty()) return state.SkipWithError("no display");
    Scene scene;
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    ShownPage page;
    if (!page.ready) return state.SkipWithError("the page did not finish");
    for (auto _ : state) platform::ui::web::pumpWebViews();
}

// An iteration is 5 turns of both sides' loads (about 0.65 s) or frames
// (about 15 ms); 9 repetitions, medians.
BENCHMARK(WebViewLoadOurs)->Name("webview_load/ours")->Unit(benchmark::kMillisecond)->Apply(pairturns::pairedSide<2>);
BENCHMARK(WebViewLoadBaseline)->Name("webview_load/baseline")->Unit(benchmark::kMillisecond)
    ->Apply(pairturns::pairedSide<2>);
BENCHMARK(WebViewIdleFrameOurs)->Name("webview_idle_frame/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<40>);
BENCHMARK(WebViewIdleFrameBaseline)->Name("webview_idle_frame/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::pairedSide<40>);
BENCHMARK(WebViewIdlePump)->Name("webview_idle_pump")->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    bool ready = setUp();
    if (!ready) pageUrl.clear();
    const bool ran = bench::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    delete server;
    stopXvfb();
    fflush(nullptr);
    // WebKit's processes and threads stay: ending here skips their teardown.
    _exit(ran ? 0 : 1);
}
