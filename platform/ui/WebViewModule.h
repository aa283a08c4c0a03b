#pragma once
// Where the WebKitGTK back end of the web view comes from. game-runtime does
// not link WebKitGTK and GTK (about 80 shared libraries and most of the
// dynamic loader's relocations at start-up): it opens them as a module,
// libgame-runtime-webkit.so beside the executable, at start-up when there is
// a display (WebKit must then start before the script engine, see
// web/WebKitWebViewBackend.h), and never later: opening it once other threads
// run can deadlock. libsoup's constructor takes GLib's module lock while the
// loader's lock is held, and GStreamer's threads take the two the other way
// round while they load plugins. Without a display the module could only
// give the null back end, so it is not opened at all. A program that links
// the back end (platform_ui_web) registers it at static initialisation and
// never opens the module.
//
// Threads: main thread only.

namespace platform::ui {

// What the back end gives the loader; it registers its factory with
// WebViewBackend::setFactory itself.
struct WebViewModuleHooks {
    void (*prepare)() = nullptr; // prepareWebViews
    bool (*started)() = nullptr; // webViewsStarted
};
// Called by the back end at its static initialisation.
void registerWebViewModule(WebViewModuleHooks hooks);

// With a display: opens the module and prepares WebKit. Call it at start-up,
// before the script engine and before any thread that may load a module
// (GStreamer's) starts. Without a display nothing is loaded. Once.
void prepareWebViewModule();
// A page view found no back end: after a start-up without a display, one
// line (once) says pages use the null back end.
void reportNoWebViewModule();
// Whether a page view has started WebKit's processes (see webViewsStarted).
bool webViewModuleStarted();

} // namespace platform::ui
