#pragma once
// One HTTP exchange between a caller and HttpClient: the request the caller
// fills, the response the client fills. Callers change a request only on the
// engine thread; the client reads a copy taken when the request is handed
// over, so changing or sending the request again never races with a running
// exchange. Counts are atomic (SharedRef): the network thread and the engine
// thread both hold these objects.

#include "engine/network/ResponseBytes.h"
#include "engine/network/SharedRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::network {

class HttpClient;
class HttpResponse;

using HttpResponseCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

class HttpRequest : public SharedRef {
public:
    enum class Type : int32_t { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNKNOWN = 4 };

    HttpRequest() = default;

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    // The method sent: this text when not empty (an RFC 9110 token, checked by
    // the caller), else the type's name; UNKNOWN without a text sends GET.
    void setMethod(const std::string& method) { _method = method; }
    const std::string& getMethod() const { return _method; }

    void setUrl(const std::string& url) { _url = url; }
    const char* getUrl() const { return _url.c_str(); }

    // Replaces the body with a copy of the range.
    void setRequestData(const char* data, size_t length) { _data.assign(data, data + length); }
    char* getRequestData() { return _data.empty() ? nullptr : _data.data(); }
    size_t getRequestDataSize() const { return _data.size(); }

    void setTag(const std::string& tag) { _tag = tag; }
    const char* getTag() const { return _tag.c_str(); }

    void setResponseCallback(const HttpResponseCallback& callback) { _callback = callback; }
    const HttpResponseCallback& getCallback() const { return _callback; }

    // One line per header, "Name: value", sent as given.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    std::vector<std::string> getHeaders() const { return _headers; }

    // The idle time-out in seconds: connecting, and any stretch without data.
    void setTimeout(float seconds) { _timeout = seconds; }
    float getTimeout() const { return _timeout; }
    // The final answer's status line and headers must be complete within
    // this many seconds of the exchange's start, connecting included (0: no
    // such rule). Unlike the idle rule, the sent body and interim (1xx)
    // answers do not count.
    void setAnswerTimeout(float seconds) { _answerTimeout = seconds; }
    float getAnswerTimeout() const { return _answerTimeout; }
    // A bound on the whole exchange in seconds (0: none): a reply that keeps
    // dripping fails when it is reached.
    void setTotalTimeout(float seconds) { _totalTimeout = seconds; }
    float getTotalTimeout() const { return _totalTimeout; }
    // Sent at most once: on a connection of its own, since curl sends a
    // request again when a reused connection closes without an answer. Then
    // such a close is the exchange's failure. The connection closes when the
    // exchange ends.
    void setSendOnce(bool once) { _sendOnce = once; }
    bool getSendOnce() const { return _sendOnce; }

    // Whether redirects are followed (up to 20; the default). The SDKs' API
    // requests turn it off: a redirect is then the response.
    void setFollowRedirects(bool follow) { _followRedirects = follow; }
    bool getFollowRedirects() const { return _followRedirects; }
    // The largest response body for this request (0: the client's cap); the
    // smaller of this and the client's cap applies.
    void setMaxResponseBytes(size_t bytes) { _maxResponseBytes = bytes; }
    size_t getMaxResponseBytes() const { return _maxResponseBytes; }

    // A pinned server certificate for this request only: a file name such as
    // "server.pem" whose ".der" twin ("server.der") is found through
    // engine::FileUtils; that certificate is then the only trust anchor (host
    // name and expiry still checked). Empty: the normal trust.
    void setSslCertificateFile(const std::string& name) { _certificate = name; }
    const std::string& getSslCertificateFile() const { return _certificate; }

private:
    Type _type = Type::UNKNOWN;
    std::string _method;
    std::string _url;
    std::vector<char> _data;
    std::string _tag;
    HttpResponseCallback _callback;
    std::vector<std::string> _headers;
    float _timeout = 10.0f;
    float _answerTimeout = 0;
    float _totalTimeout = 0;
    bool _sendOnce = false;
    bool _followRedirects = true;
    size_t _maxResponseBytes = 0;
    std::string _certificate;
};

class HttpResponse : public SharedRef {
public:
    // Retains the request when not null.
    explicit HttpResponse(HttpRequest* request) : _request(request) {
        if (_request) _request->retain();
    }
    ~HttpResponse() override {
        if (_request) _request->release();
    }

    HttpRequest* getHttpRequest() const { return _request; }

    void setSucceed(bool succeeded) { _succeeded = succeeded; }
    bool isSucceed() const { return _succeeded; }

    // The body; large bodies live in huge-page mappings (ResponseBytes.h).
    ResponseBytes* getResponseData() { return &_data; }
    // "HTTP/1.1 <code> <reason>\nName: value..." without a final line feed.
    std::vector<char>* getResponseHeader() { return &_header; }

    void setResponseCode(int64_t code) { _code = code; }
    int64_t getResponseCode() const { return _code; }

    // The text of a failed exchange (at most 255 bytes).
    void setErrorBuffer(const char* text) { _error = text ? text : ""; }
    const char* getErrorBuffer() const { return _error.c_str(); }

    // For a status outside 200..299: "Bad HTTP Response Code" (the exchange
    // still succeeded); empty otherwise.
    void setResponseError(const std::string& text) { _responseError = text; }
    const std::string& getResponseError() const { return _responseError; }

    // Whether the server may have received the request: false only for a
    // failed exchange that sent none of its bytes (no connection, a refused
    // TLS handshake), so a caller knows nothing it asked can have happened.
    void setRequestSent(bool sent) { _requestSent = sent; }
    bool wasRequestSent() const { return _requestSent; }

private:
    HttpRequest* _request;
    bool _succeeded = false;
    ResponseBytes _data;
    std::vector<char> _header;
    int64_t _code = -1;
    std::string _error;
    std::string _responseError;
    bool _requestSent = true;
};

} // namespace engine::network
