#pragma once
// The native object under a script's XMLHttpRequest: request state (method,
// URL, headers, time-out, response type), one HttpRequest reused for every
// send through HttpClient::sendImmediately, a time-out timer on the engine
// scheduler, and the event callbacks called in a fixed order when a response,
// a failure, a time-out or an abort ends a request.
//
// A send starts a flight only when the object is OPENED and no flight of it
// runs; every flight that starts ends with onloadend, once (a response, a
// failure, a time-out or an abort). From send until its response or failure
// has been delivered, the exchange holds a reference to this object. Every exchange carries the number of the
// send it answers: an answer of an earlier send (one that an abort or a
// time-out ended, or that an open or another send replaced) is dropped. At every script-engine cleanup every live
// object is marked discarded (markAllDiscardedByReset), and the exchanges
// still running end there, all at once (HttpClient::cancel): each object
// whose exchange so ended prints one line, and no callback runs.
//
// Engine thread only.

#include "engine/foundation/Data.h"
#include "engine/foundation/Ref.h"
#include "engine/network/ResponseBytes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace engine::network

namespace engine {

class XMLHttpRequest : public Ref {
public:
    enum class ReadyState : uint8_t { UNSENT = 0, OPENED = 1, DONE = 4 };
    enum class ResponseType : uint8_t { TEXT = 0, ARRAY_BUFFER = 1, DOCUMENT = 3, JSON = 4 };

    XMLHttpRequest();
    ~XMLHttpRequest() override;

    std::function<void()> onloadstart;
    std::function<void()> onload;
    std::function<void()> onloadend;
    std::function<void()> onreadystatechange;
    std::function<void()> onabort;
    std::function<void()> onerror;
    std::function<void()> ontimeout;

    // Only in UNSENT. The method must be an HTTP token; DELETE, GET, HEAD,
    // OPTIONS, POST and PUT are upper-cased whatever their case. Clears the
    // request headers and the previous body. False (with a log line for a
    // refused method) and nothing stored otherwise.
    bool open(const std::string& method, const std::string& url);
    // Refuses (false, one log line) a name or value holding CR, LF or NUL.
    // A name set again gets "old,new".
    bool setRequestHeader(const std::string& name, const std::string& value);
    // Whether a send would start a flight: OPENED, and no flight running.
    bool canSend() const { return _readyState == ReadyState::OPENED && !_inFlight; }
    // False (one log line) and nothing sent or changed where canSend is false.
    bool send(const Data& body);
    // Kept for every method but GET and HEAD; an empty body leaves the last one.
    void setRequestBody(const char* data, size_t length);
    // As send, with the body already set.
    bool sendRequest();
    void abort();

    std::string getAllResponseHeaders() const;
    std::string getResponseHeader(const std::string& name) const;
    std::string getMimeType() const;
    void setOverrideMimeType(const std::string& type) { _overrideMimeType = type; }

    // Milliseconds; 0: no timer. The exchange's own idle time-out becomes
    // milliseconds / 1000 + 2 seconds.
    void setTimeout(uint64_t milliseconds);
    uint64_t getTimeout() const;

    ReadyState getReadyState() const { return _readyState; }
    uint16_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    const std::string& getResponseText() const { return _responseText; }
    // The body of the latest response for ARRAY_BUFFER and DOCUMENT (never
    // null). It is never changed in place: a new response replaces it, so a
    // reader may keep sharing it. *sharedBefore tells whether an earlier call
    // since that response already shared it.
    std::shared_ptr<const network::ResponseBytes> shareResponseData(bool* sharedBefore);
    // The bytes the latest response keeps here: its body (as text or as
    // bytes) and its header lines.
    size_t responseBytesHeld() const;
    ResponseType getResponseType() const { return _responseType; }
    void setResponseType(ResponseType type) { _responseType = type; }
    const std::string& getMethod() const { return _method; }
    bool isDiscardedByReset() const { return _isDiscardedByReset; }

    // Called before every script-engine cleanup.
    static void markAllDiscardedByReset();

private:
    void setReadyState(ReadyState state);
    // The flight's last event: clears the flight first, so that a handler
    // may open and send again.
    void endFlight();
    void onResponse(uint64_t sendNumber, network::HttpClient* client, network::HttpResponse* response);
    void onTimeout();
    void gotStatusLine(std::string_view line);
    void gotHeader(std::string_view line) const;
    // Puts the header lines not yet read into _responseHeaders.
    void readHeaders() const;
    // Removes the time-out timer, if one was scheduled since the last removal.
    void unscheduleTimer();
    static void call(const std::function<void()>& callback) {
        if (callback) callback();
    }

    // Filled from _unreadHeaders when a header is first asked for: most
    // scripts never ask, and a map per response is an allocation per header.
    mutable std::map<std::string, std::string> _responseHeaders;
    // The latest response's header text ("name: value" lines), not yet read.
    mutable std::vector<char> _unreadHeaders;
    std::map<std::string, std::string> _requestHeaders;
    std::string _url;
    std::string _method;
    std::string _responseText;
    std::string _statusText;
    std::string _overrideMimeType;
    std::shared_ptr<const network::ResponseBytes> _responseData;
    network::HttpRequest* _httpRequest;
    uint64_t _timeout = 0;
    // Raised by every open and send: the number of the send whose answer is
    // still awaited.
    uint64_t _sendNumber = 0;
    uint16_t _status = 0;
    ResponseType _responseType = ResponseType::TEXT;
    ReadyState _readyState = ReadyState::UNSENT;
    bool _isAborted = false;
    bool _isLoadStart = false;
    // From a send that started a flight until that flight's onloadend.
    bool _inFlight = false;
    bool _isDiscardedByReset = false;
    bool _timerScheduled = false;
    bool _responseDataShared = false;
    // Exchanges handed over whose delivery is not yet done or dropped.
    int _exchangesHeld = 0;
    // Every live object, for markAllDiscardedByReset; linked in place, so
    // making one allocates nothing for it.
    XMLHttpRequest* _previousLive = nullptr;
    XMLHttpRequest* _nextLive = nullptr;
    static XMLHttpRequest* s_firstLive;
    friend struct ExchangeKeep;
};

} // namespace engine
