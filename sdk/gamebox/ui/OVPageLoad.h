#pragma once
// The load of the SDK's web pages whose address comes from the platform (a
// reply's pay page, activity or message address) or from the settings: only
// an http or https address loads. Any other (file:, data:, javascript:,
// about:, a relative address) is refused with one log line naming
// the page and the scheme, and fails as a page that did not load (the
// page view's didFail follows), so each page takes its failure path.
//
// Threads: main thread only.

#include "platform/ui/WebViewBackend.h"

namespace sdk::gamebox {

// True when the request was handed to the page view.
bool loadPageRequest(platform::ui::WebViewBackend& web, const platform::ui::WebViewBackend::Request& request,
                     const char* page);
// The same rule for every later change of the page's address (a link, a
// new-window request opened in place, a redirect, a script or a meta
// refresh): the page's should-start answers this after its own handling
// (a copy link, a QQ address). False, with one log line naming the page and
// the scheme, for anything but http and https.
bool pageMayNavigate(const platform::ui::WebViewBackend::NavigationAction& action, const char* page);

} // namespace sdk::gamebox
