#pragma once
// The WebKitGTK page view: a WebKitWebView in a GtkOffscreenWindow of the
// frame's size, shown through a platform::ui view that brings its own
// pixels (copied from the window when it is damaged). Linking this module
// makes it the process's back end (WebViewBackend::make); without a display
// (gtk_init_check fails) pages get the null back end, with one log line.
//
// The main thread turns the default GLib main context without blocking once
// per Application::tick while page views exist; every event comes from there.
//
// Threads: main thread only.

#include "platform/ui/WebViewBackend.h"

#include <memory>

namespace platform::ui::web {

// Sets WebKit up when there is a display. Call it on the engine thread
// before the script engine starts: once JavaScriptCore (the same library)
// has started first, WebKit's pages never load.
void prepareWebViews();
// A WebKitGTK page view, or null when GTK has no display.
std::unique_ptr<WebViewBackend> makeWebKitWebViewBackend();
// Turns the GLib main context until it is idle (bounded), then copies the
// damaged pages. Application::tick runs it while page views exist.
void pumpWebViews();

} // namespace platform::ui::web
