#pragma once
// The game-box SDK's three transports over the SDKs' request helper
// (sdk/net/SdkRequest.h: verified TLS, redirects not followed, the engine's
// shared cookie jar, a body cap, refused addresses failing at once):
//
// - NetWorkManager: POST of the encoded body (DecodeGzipBase64) with
//   "Content-Type: text/html" and a 10 s time-out; every reply that carries
//   bytes goes to success, whatever its status, with the decoded object or
//   nothing; no bytes go to failure (the error is absent for an empty reply).
//   A body that cannot be encoded (the codec key file unread) is never
//   sent: the call fails as one whose bytes never went out (notSent when
//   given, else the failure), once, on a later turn of the main loop.
// - REZNetTool: the same request (and the same refusal to send what cannot
//   be encoded); the reply is gzip of plain JSON. Its
//   callbacks belong to each request, so two overlapping requests each reach
//   their own; successBlock/failureBlock are the latest request's.
// - REZSdpNetTool: a form POST (method 0) or a GET with the parameters in
//   the query (method 1); any other method sends nothing and calls nothing.
//   A reply passes with a 2xx status, a JSON content type ("application/
//   json", "text/json", "text/javascript", "text/html") and a JSON object
//   or array; anything else fails.
//
// Every callback runs on the main thread (the engine thread).
// Threads: main thread.

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace sdk::gamebox {

// The decoded reply, absent when the bytes did not decode.
using NetSuccess = std::function<void(const std::optional<platform::Value>& object)>;
// The transport error's text, absent when the reply was empty.
using NetFailure = std::function<void(const std::optional<std::string>& error)>;
// A request none of whose bytes went out (a refused address, no connection):
// the platform has nothing of it. Given to a call, it is called in place of
// the failure in that case; the payments tell that apart from a request
// the platform may have taken.
using NetNotSent = std::function<void()>;

class NetWorkManager {
public:
    static NetWorkManager& sharedInstance();
    void POST(const std::string& url, const platform::Value& parameters, NetSuccess success, NetFailure failure,
              NetNotSent notSent = nullptr);
    // POST to the API base followed by `path`.
    void PostCouponURL(const std::string& path, const platform::Value& parameters, NetSuccess success,
                       NetFailure failure, NetNotSent notSent = nullptr);

    // The time-out of the three transports (10 s); tests shorten it.
    static double timeoutSeconds();
    static void setTimeoutSeconds(double seconds);
};

class REZNetTool {
public:
    static REZNetTool& sharedInstance();
    static void distroyInstance();
    void POST(const std::string& url, const platform::Value& parameters, NetSuccess success, NetFailure failure);
    const NetSuccess& successBlock() const { return successBlock_; }
    const NetFailure& failureBlock() const { return failureBlock_; }
    void setSuccessBlock(NetSuccess block) { successBlock_ = std::move(block); }
    void setFailureBlock(NetFailure block) { failureBlock_ = std::move(block); }

private:
    NetSuccess successBlock_;
    NetFailure failureBlock_;
};

class REZSdpNetTool {
public:
    using Success = std::function<void(const platform::Value& object)>;
    using Failure = std::function<void(const std::string& error)>;

    static REZSdpNetTool& sharedTool();
    void requestWithURLString(const std::string& url, const platform::Value& parameters, long method,
                              Success success, Failure failure, NetNotSent notSent = nullptr);
    // Method 0 to the API base followed by `path`.
    void PostWithURLString(const std::string& path, const platform::Value& parameters, Success success,
                           Failure failure, NetNotSent notSent = nullptr);

    // The parameters as form pairs: texts as they are, other values as
    // their description.
    static std::string formText(const platform::Value& parameters);
};

} // namespace sdk::gamebox
