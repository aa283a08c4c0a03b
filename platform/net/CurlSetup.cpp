#include "platform/net/CurlSetup.h"

#include "platform/net/TlsTrust.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform::net {

void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

std::atomic<OpenSocketHook> s_openSocketHook{nullptr};

curl_socket_t openSocket(void*, curlsocktype, struct curl_sockaddr* address) {
    OpenSocketHook hook = s_openSocketHook.load();
    if (hook && !hook(&address->addr)) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace

void setOpenSocketHook(OpenSocketHook hook) { s_openSocketHook = hook; }

void applyCommonOptions(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Always set, so that a hook installed later covers handles made before it.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

void applyTrust(CURL* easy, const std::string* pinPem) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    std::shared_ptr<const std::string> bundle;
    const std::string* pem = pinPem;
    if (!pem) {
        bundle = extraTrustBundle();
        pem = bundle.get();
    }
    if (!pem) return; // curl's own default: the system store
    curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
}

} // namespace platform::net
