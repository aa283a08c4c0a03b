/*
 * Sets up curl easy handles: the address and login, the options common to all transfers, and the
 * certificates to trust. Each apply function folds its results into one bool; once a setting is
 * refused, those chained after it are not tried and the caller gets false. The socket hook is one
 * atomic pointer for the process, read again at every socket a handle opens.
 */
#include "platform/net/CurlSetup.h"

#include "platform/net/TlsTrust.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform::net {

void ensureCurlGlobal() {
    // Threads that arrive during the first call wait until the initialisation has ended.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

std::atomic<OpenSocketHook> s_openSocketHook{nullptr};

curl_socket_t openSocket(void*, curlsocktype, struct curl_sockaddr* address) {
    OpenSocketHook hook = s_openSocketHook.load();
    if (hook && !hook(&address->addr)) return CURL_SOCKET_BAD;
    // Close-on-exec is set as the socket is made, so a process started meanwhile by another thread
    // cannot inherit it.
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace

void setOpenSocketHook(OpenSocketHook hook) { s_openSocketHook = hook; }

bool applyAddress(CURL* easy, const Url& url) {
    // curl copies its string options, so this text and the login below need to live only until the
    // calls return.
    const std::string href = url.withoutCredentials().href(false);
    bool set = curl_easy_setopt(easy, CURLOPT_URL, href.c_str()) == CURLE_OK;
    if (url.hasCredentials()) {
        const std::string user = url.decodedUsername(), password = url.decodedPassword();
        set = set && curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str()) == CURLE_OK;
        set = set && curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
        set = set && curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST)) == CURLE_OK;
    } else {
        curl_easy_setopt(easy, CURLOPT_USERNAME, static_cast<char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_PASSWORD, static_cast<char*>(nullptr));
        // Basic alone is curl's default, put back here in case an earlier address on this handle
        // had a login.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    }
    return set;
}

bool applyCommonOptions(CURL* easy) {
    bool set = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // Always set, so that a hook installed later covers handles made before it.
    set = set && curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket) == CURLE_OK;
    set = set && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    return set && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
}

bool applyTrust(CURL* easy, const std::string* pinPem) {
    bool set = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // 2 also compares the certificate's names with the host. The L matters: curl_easy_setopt is
    // variadic and reads a long.
    set = set && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    std::shared_ptr<const std::string> bundle;
    // A pin wins: the extra bundle is not even asked for. Without one, `bundle` keeps the text
    // alive while pem points into it.
    const std::string* pem = pinPem;
    if (!pem) {
        bundle = extraTrustBundle();
        pem = bundle.get();
    }
    if (!pem) return set; // curl's own default: the system store
    // curl takes its own copy of the blob, so the bundle may go when this function returns.
    curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_COPY};
    set = set && curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
    set = set && curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK;
    return set && curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
}

} // namespace platform::net
