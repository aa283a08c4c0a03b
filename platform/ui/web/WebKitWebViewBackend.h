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

// Starts WebKit's shared runtime when there is a display (GTK and the web
// context wait for the first page view). Call it on the engine thread before
// the script engine starts: the first of the two (JavaScriptCore is the same
// library) decides which GLib main context WebKit's messages arrive on, and
// only WebKit picks the default one that pumpWebViews turns.
void prepareWebViews();
// Whether a page view has started WebKit's processes. The thread that
// prepared WebKit must then not exit before the process does: WebKit's
// teardown at that thread's exit can deadlock with its message threads.
bool webViewsStarted();
// A WebKitGTK page view, or null when GTK has no display.
std::unique_ptr<WebViewBackend> makeWebKitWebViewBackend();
// Turns the GLib main context until it is idle (bounded), then copies the
// damaged pages. Application::tick runs it while page views exist.
void pumpWebViews();

} // namespace platform::ui::web
