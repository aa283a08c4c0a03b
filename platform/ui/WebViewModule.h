#pragma once
// Where the WebKitGTK back end of the web view comes from. game-runtime does
// not link WebKitGTK and GTK (about 80 shared libraries and most of the
// dynamic loader's relocations at start-up): it opens them as a module,
// libgame-runtime-webkit.so beside the executable, on the first page view,
// or at start-up when there is a display (WebKit must then start before the
// script engine, see web/WebKitWebViewBackend.h). A program that links the
// back end (platform_ui_web) registers it at static initialisation and never
// opens the module.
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

// Opens the module once, unless the back end is linked in or was opened
// already. False (with one line, once) when it cannot be opened.
bool loadWebViewModule();
// With a display: opens the module and prepares WebKit. Call it before the
// script engine starts. Without a display nothing is loaded.
void prepareWebViewModule();
// Whether a page view has started WebKit's processes (see webViewsStarted).
bool webViewModuleStarted();

} // namespace platform::ui
