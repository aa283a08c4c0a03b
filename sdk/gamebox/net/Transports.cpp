/*
 * Sends platform requests by three routes over SdkRequest and sorts each outcome into the caller's
 * callbacks. Two routes share sendEncoded, which encodes the parameters and posts them; the third
 * writes them as form text, in the body or in the query. The callbacks are moved into the
 * completion handler of their own request, so overlapping requests do not mix. The routes differ
 * in what they accept as a success, so moving a call from one to another changes which callback it
 * reaches. One time-out setting serves them all.
 */
#include "sdk/gamebox/net/Transports.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/DecodeGzipBase64.h"
#include "sdk/net/SdkRequest.h"

#include <memory>
#include <mutex>

namespace sdk::gamebox {

namespace {

// Shared by the three transports and read when a request's options are built, so a change affects
// later requests only. No lock guards it.
double& timeoutSetting() {
    static double seconds = 10;
    return seconds;
}

// Sends the encoded body of `parameters`. A body that cannot be encoded
// (the codec key file unread) is never sent empty: the platform would take
// a request it cannot read, and a payment's caller could not tell it from
// one it took. It fails as a request that never went out.
void sendEncoded(const std::string& url, const platform::Value& parameters, sdk::net::SdkRequest::Completion done) {
    auto body = DecodeGzipBase64::codingJSON(parameters);
    if (!body) {
        engine::log("gamebox: a request body could not be encoded; nothing is sent");
        // `done` still runs, with a failed response, so callers need no separate path for a body
        // that was not encoded.
        return sdk::net::SdkRequest::unsent("the request body could not be encoded", std::move(done));
    }
    sdk::net::SdkRequestOptions options;
    options.method = "POST";
    options.headers = {"Content-Type: text/html"};
    options.body = std::move(*body);
    options.timeoutSeconds = timeoutSetting();
    sdk::net::SdkRequest::send(url, options, std::move(done));
}

// Absent means the transport succeeded, which NetWorkManager's failure branch meets when the reply
// is empty. A failed response with no text gets "request failed", so that it is not mistaken for
// that case.
std::optional<std::string> errorOf(const sdk::net::SdkResponse& response) {
    if (response.ok) return std::nullopt;
    return response.error.empty() ? std::string("request failed") : response.error;
}

// Guards creating and dropping the tool, not the use of it afterwards.
std::mutex& toolLock() {
    static std::mutex lock;
    return lock;
}

// Held by pointer, unlike the other two singletons, so that it can be destroyed and made again.
std::unique_ptr<REZNetTool>& toolInstance() {
    static std::unique_ptr<REZNetTool> tool;
    return tool;
}

} // namespace

NetWorkManager& NetWorkManager::sharedInstance() {
    static NetWorkManager manager;
    return manager;
}

double NetWorkManager::timeoutSeconds() { return timeoutSetting(); }
void NetWorkManager::setTimeoutSeconds(double seconds) { timeoutSetting() = seconds; }

void NetWorkManager::POST(const std::string& url, const platform::Value& parameters, NetSuccess success,
                          NetFailure failure, NetNotSent notSent) {
    sendEncoded(url, parameters,
                [success = std::move(success), failure = std::move(failure),
                 notSent = std::move(notSent)](const sdk::net::SdkResponse& response) {
                    // The order decides the outcome. Bytes win first and the status is not looked
                    // at, so a 500 with a body goes to success. Next comes notSent, if one was
                    // given; what is left, an empty reply included, goes to failure. With no
                    // success callback a reply that has bytes is dropped and nothing is called.
                    if (response.ok && !response.body.empty()) {
                        if (success) success(DecodeGzipBase64::decodingJSON(response.body));
                    } else if (!response.sent && notSent) {
                        notSent();
                    } else if (failure) {
                        failure(errorOf(response));
                    }
                });
}

void NetWorkManager::PostCouponURL(const std::string& path, const platform::Value& parameters, NetSuccess success,
                                   NetFailure failure, NetNotSent notSent) {
    // The two texts are joined as they are; no slash is added between them.
    POST(apiBase() + path, parameters, std::move(success), std::move(failure), std::move(notSent));
}

REZNetTool& REZNetTool::sharedInstance() {
    std::lock_guard<std::mutex> lock(toolLock());
    if (!toolInstance()) toolInstance() = std::make_unique<REZNetTool>();
    return *toolInstance();
}

// References from an earlier sharedInstance become invalid here, and the next call makes a new
// tool without blocks. Requests under way still reach their callbacks, since their handlers hold
// them and not the tool.
void REZNetTool::distroyInstance() {
    std::lock_guard<std::mutex> lock(toolLock());
    toolInstance().reset();
}

void REZNetTool::POST(const std::string& url, const platform::Value& parameters, NetSuccess success,
                      NetFailure failure) {
    // Copied before the moves below, which would otherwise leave these members empty. They are
    // only a record: replacing them later does not redirect a request already made.
    successBlock_ = success;
    failureBlock_ = failure;
    sendEncoded(url, parameters,
                [success = std::move(success), failure = std::move(failure)](
                    const sdk::net::SdkResponse& response) {
                    if (!response.ok) {
                        engine::log("***********************请求失败**************");
                        engine::log("失败信息: %s", response.error.c_str());
                        // There is no notSent on this route, so a request that never went out ends
                        // here too.
                        if (failure) failure(errorOf(response));
                        return;
                    }
                    engine::log("*********************请求开始*********************");
                    // An empty reply also comes this way and is left to the decoder, where
                    // NetWorkManager would call failure.
                    if (success) success(DecodeGzipBase64::rez_decodingJSON(response.body));
                });
}

REZSdpNetTool& REZSdpNetTool::sharedTool() {
    static REZSdpNetTool tool;
    return tool;
}

std::string REZSdpNetTool::formText(const platform::Value& parameters) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [key, value] : parameters.entries()) fields.emplace_back(key, platform::description(value));
    return sdk::net::SdkRequest::formBody(fields);
}

void REZSdpNetTool::requestWithURLString(const std::string& url, const platform::Value& parameters, long method,
                                         Success success, Failure failure, NetNotSent notSent) {
    // Returns without any callback, so a caller waiting for an answer must pass 0 or 1.
    if (method != 0 && method != 1) return;
    bool post = method == 0;
    sdk::net::SdkRequestOptions options;
    options.timeoutSeconds = timeoutSetting();
    std::string address = url;
    std::string form = formText(parameters);
    if (post) {
        options.method = "POST";
        options.headers = {"Content-Type: application/x-www-form-urlencoded"};
        options.body = form;
    } else if (!form.empty()) {
        // "a" with "y=2" becomes "a?y=2", and "a?x=1" becomes "a?x=1&y=2". Without parameters the
        // address is left untouched.
        address += (url.find('?') == std::string::npos ? "?" : "&") + form;
    }
    sdk::net::SdkRequest::send(
        address, options,
        [post, success = std::move(success), failure = std::move(failure),
         notSent = std::move(notSent)](const sdk::net::SdkResponse& response) {
            // Without a notSent callback this case falls through and is reported as an ordinary
            // failure.
            if (!response.ok && !response.sent && notSent) {
                engine::log("error = %s", response.error.c_str());
                return notSent();
            }
            // The tests run in order and the first that fails sets the text, so the body is parsed
            // only after the status and content type have passed. A 302 with a JSON body gives
            // "Request failed: status 302" and `object` stays empty.
            std::string error;
            std::optional<platform::Value> object;
            if (!response.ok) error = response.error.empty() ? "request failed" : response.error;
            else if (response.status < 200 || response.status > 299)
                error = "Request failed: status " + std::to_string(response.status);
            else if (!response.hasContentType({"application/json", "text/json", "text/javascript", "text/html"}))
                error = "Request failed: unacceptable content-type: " + response.header("Content-Type");
            else if (!(object = platform::Value::fromJson(response.body, "reply", &error)))
                error = "The reply is no JSON: " + error;
            if (object) {
                if (success) success(*object);
                return;
            }
            // The error is passed as an argument, not as the format, so a percent sign in it is
            // printed as it stands.
            engine::log(post ? "error = %s" : "%s", error.c_str());
            if (failure) failure(error);
        });
}

void REZSdpNetTool::PostWithURLString(const std::string& path, const platform::Value& parameters, Success success,
                                      Failure failure, NetNotSent notSent) {
    // The wrapper logs the error once more, after the line requestWithURLString wrote; notSent is
    // handed on directly and does not pass through it.
    requestWithURLString(apiBase() + path, parameters, 0, std::move(success),
                         [failure = std::move(failure)](const std::string& error) {
                             engine::log("error = %s", error.c_str());
                             if (failure) failure(error);
                         },
                         std::move(notSent));
}

} // namespace sdk::gamebox
