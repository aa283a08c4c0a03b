#include "sdk/gamebox/ui/OVPageLoad.h"

#include "engine/foundation/Log.h"
#include "platform/net/UrlPolicy.h"

namespace sdk::gamebox {

bool loadPageRequest(platform::ui::WebViewBackend& web, const platform::ui::WebViewBackend::Request& request,
                     const char* page) {
    std::string scheme = platform::net::schemeOf(request.url);
    // An empty address fails in the page view's own load, with its reason.
    if (!request.url.empty() && scheme != "http" && scheme != "https") {
        // The scheme only: the rest may be a whole page or a script.
        engine::log("%s: load refused: only http and https addresses open (scheme '%s')", page,
                    scheme.substr(0, 16).c_str());
        web.failLoad(request.url);
        return false;
    }
    web.load(request);
    return true;
}

bool pageMayNavigate(const platform::ui::WebViewBackend::NavigationAction& action, const char* page) {
    std::string scheme = platform::net::schemeOf(action.url);
    if (scheme == "http" || scheme == "https") return true;
    engine::log("%s: navigation refused: only http and https addresses open (scheme '%s')", page,
                scheme.substr(0, 16).c_str());
    return false;
}

} // namespace sdk::gamebox
