#include "engine/network/XMLHttpRequest.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "platform/net/UrlPolicy.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

namespace {

const char* const kTimerKey = "XMLHttpRequest";

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// An RFC 9110 token: what may stand as a method on the request line.
bool isToken(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (!std::strchr("!#$%&'*+-.^_`|~", c) || c == 0) return false;
    }
    return true;
}

bool holdsLineBreakOrNul(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

} // namespace

// Keeps the object alive while an exchange of it runs, and counts it;
// released with the function object that carries it, on the engine thread.
struct ExchangeKeep {
    explicit ExchangeKeep(XMLHttpRequest* x) : object(x) {
        object->retain();
        ++object->_exchangesHeld;
    }
    ~ExchangeKeep() {
        --object->_exchangesHeld;
        object->release();
    }
    ExchangeKeep(const ExchangeKeep&) = delete;
    ExchangeKeep& operator=(const ExchangeKeep&) = delete;
    XMLHttpRequest* object;
};

XMLHttpRequest* XMLHttpRequest::s_firstLive = nullptr;

XMLHttpRequest::XMLHttpRequest() : _httpRequest(new network::HttpRequest) {
    _nextLive = s_firstLive;
    if (_nextLive) _nextLive->_previousLive = this;
    s_firstLive = this;
}

XMLHttpRequest::~XMLHttpRequest() {
    if (_previousLive) _previousLive->_nextLive = _nextLive;
    else s_firstLive = _nextLive;
    if (_nextLive) _nextLive->_previousLive = _previousLive;
    unscheduleTimer();
    _httpRequest->release();
}

void XMLHttpRequest::unscheduleTimer() {
    if (!_timerScheduled) return;
    _timerScheduled = false;
    if (std::shared_ptr<Scheduler> scheduler = getEngineScheduler()) scheduler->unscheduleAllForTarget(this);
}

void XMLHttpRequest::markAllDiscardedByReset() {
    // The old generation's exchanges end with it: run on, each kept its
    // real-time hold into the next generations until it ended. All at once,
    // and the objects are not touched after: releasing an exchange's
    // callback may delete its object.
    std::vector<network::HttpRequest*> running;
    for (XMLHttpRequest* x = s_firstLive; x; x = x->_nextLive) {
        x->_isDiscardedByReset = true;
        if (x->_exchangesHeld == 0) continue;
        std::printf("XMLHttpRequest (%p) onloadend after restart ScriptEngine.\n", static_cast<void*>(x));
        x->_httpRequest->retain();
        running.push_back(x->_httpRequest);
    }
    std::fflush(stdout);
    if (running.empty()) return;
    network::HttpClient::getInstance()->cancel(running);
    for (network::HttpRequest* request : running) request->release();
}

void XMLHttpRequest::setReadyState(ReadyState state) {
    if (_readyState == state) return;
    _readyState = state;
    call(onreadystatechange);
}

bool XMLHttpRequest::open(const std::string& method, const std::string& url) {
    if (_readyState != ReadyState::UNSENT) return false;
    if (!isToken(method)) {
        log("XMLHttpRequest.open: refused method \"%s\"", clipForLog(method).c_str());
        return false;
    }
    // A URL that does not parse (a relative one among them: there is no
    // page to resolve it against) is refused here, as a browser's open
    // throws. One that parses is judged by the HTTP client at the send:
    // another scheme than http or https, or a placeholder host, ends in
    // "error" and "loadend" with nothing sent and no name looked up.
    std::string why;
    if (!platform::net::readAddress(url, &why)) {
        log("XMLHttpRequest.open: refused URL (%s)", why.c_str());
        return false;
    }
    std::string upper = asciiUpper(method);
    std::string wire = method;
    for (const char* known : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"})
        if (upper == known) wire = upper;
    _method = method;
    _url = url;
    using Type = network::HttpRequest::Type;
    Type type = Type::UNKNOWN;
    if (wire == "GET") type = Type::GET;
    else if (wire == "POST") type = Type::POST;
    else if (wire == "PUT") type = Type::PUT;
    else if (wire == "DELETE") type = Type::DELETE;
    _httpRequest->setRequestType(type);
    _httpRequest->setMethod(wire);
    _httpRequest->setUrl(url);
    // A reused object never sends an earlier request's headers or body.
    _requestHeaders.clear();
    _httpRequest->setHeaders({});
    _httpRequest->setRequestData(nullptr, 0);
    _status = 0;
    _isAborted = false;
    ++_sendNumber; // an exchange of the previous request answers nobody now
    setReadyState(ReadyState::OPENED);
    return true;
}

bool XMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
    if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value)) {
        log("XMLHttpRequest.setRequestHeader: refused a header holding CR, LF or NUL: \"%s\"",
            clipForLog(name).c_str());
        return false;
    }
    auto it = _requestHeaders.find(name);
    if (it != _requestHeaders.end()) it->second += "," + value;
    else _requestHeaders.emplace(name, value);
    return true;
}

bool XMLHttpRequest::send(const Data& body) {
    // A refused send (sendRequest says why) leaves the last body alone.
    if (canSend()) setRequestBody(reinterpret_cast<const char*>(body.getBytes()), size_t(body.getSize()));
    return sendRequest();
}

void XMLHttpRequest::setRequestBody(const char* data, size_t length) {
    const std::string& wire = _httpRequest->getMethod();
    if (length == 0 || wire == "GET" || wire == "HEAD") return;
    _httpRequest->setRequestData(data, length);
}

bool XMLHttpRequest::sendRequest() {
    // A flight nothing would end (never opened, open refused, after an
    // abort or a time-out, after a completed request) or a second flight
    // over a running one is not started.
    if (!canSend()) {
        log("XMLHttpRequest.send: refused (%s)", _inFlight ? "a request is in flight" : "not opened");
        return false;
    }
    std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
    if (_timeout != 0 && scheduler) {
        scheduler->schedule([this](float) { onTimeout(); }, this, float(double(_timeout) / 1000.0), 0, 0.0f, false,
                            kTimerKey);
        _timerScheduled = true;
    }
    if (!_requestHeaders.empty()) {
        std::vector<std::string> lines;
        for (const auto& [name, value] : _requestHeaders) lines.push_back(name + ": " + value);
        _httpRequest->setHeaders(lines);
    }
    // The client keeps its own copy of the callback, and with it one
    // reference to this object until the delivery is done or dropped.
    auto keep = std::make_shared<ExchangeKeep>(this);
    uint64_t sendNumber = ++_sendNumber;
    _httpRequest->setResponseCallback(
        [keep, sendNumber](network::HttpClient* client, network::HttpResponse* response) {
            keep->object->onResponse(sendNumber, client, response);
        });
    network::HttpClient::getInstance()->sendImmediately(_httpRequest);
    _httpRequest->setResponseCallback(nullptr);
    _inFlight = true;
    call(onloadstart);
    _isLoadStart = true;
    return true;
}

void XMLHttpRequest::endFlight() {
    _inFlight = false;
    call(onloadend);
}

void XMLHttpRequest::onTimeout() {
    call(ontimeout);
    _readyState = ReadyState::UNSENT;
    endFlight();
}

void XMLHttpRequest::abort() {
    if (!_isLoadStart) return;
    _isAborted = true;
    // One request ends once: no time-out after an abort.
    unscheduleTimer();
    setReadyState(ReadyState::DONE);
    call(onabort);
    endFlight();
    _readyState = ReadyState::UNSENT;
}

void XMLHttpRequest::onResponse(uint64_t sendNumber, network::HttpClient*, network::HttpResponse* response) {
    if (_isDiscardedByReset) {
        unscheduleTimer();
        std::printf("XMLHttpRequest (%p) onloadend after restart ScriptEngine.\n", static_cast<void*>(this));
        std::fflush(stdout);
        return;
    }
    // A late answer of an earlier send: the timer, if any, is the later send's.
    if (sendNumber != _sendNumber) return;
    unscheduleTimer();
    if (_isAborted || _readyState == ReadyState::UNSENT) return;
    _responseText.clear();
    _responseData.reset();
    _responseDataShared = false;
    if (!response->isSucceed()) {
        std::printf("Response failed, error buffer: %s\n", response->getErrorBuffer());
        std::fflush(stdout);
        int64_t code = response->getResponseCode();
        if (code == 0 || code == -1) {
            _status = 0;
            _statusText.clear();
            // Scripts that watch only readyState learn of the failure too.
            setReadyState(ReadyState::DONE);
            call(onerror);
            endFlight();
            return;
        }
    }
    // Header lines wait in their text until a script asks for one; the
    // status line is read now.
    readHeaders();
    std::vector<char>& header = *response->getResponseHeader();
    std::string_view text(header.data(), header.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.find(':') == std::string_view::npos) gotStatusLine(line);
        start = end + 1;
    }
    _unreadHeaders.swap(header); // the response is not read again after this
    network::ResponseBytes& body = *response->getResponseData();
    if (_responseType == ResponseType::TEXT || _responseType == ResponseType::JSON)
        _responseText.assign(body.begin(), body.end());
    else // the response is not read again after this
        _responseData = std::make_shared<const network::ResponseBytes>(std::move(body));

    _status = uint16_t(response->getResponseCode());
    setReadyState(ReadyState::DONE);
    call(onload);
    endFlight();
}

void XMLHttpRequest::readHeaders() const {
    if (_unreadHeaders.empty()) return;
    std::string_view text(_unreadHeaders.data(), _unreadHeaders.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        gotHeader(text.substr(start, end - start));
        start = end + 1;
    }
    _unreadHeaders.clear();
}

void XMLHttpRequest::gotHeader(std::string_view line) const {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return; // the status line, read on arrival
    std::string name = asciiLower(std::string(line.substr(0, colon)));
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    _responseHeaders[std::move(name)].assign(value);
}

void XMLHttpRequest::gotStatusLine(std::string_view line) {
    // The status line: the token two after one holding "HTTP" is the status
    // text (the last such token wins); tokens are split at spaces, read in
    // place.
    auto nextToken = [&line](size_t& pos) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        std::string_view token = line.substr(pos, end - pos);
        pos = end;
        return token;
    };
    size_t pos = 0;
    for (std::string_view token = nextToken(pos); !token.empty(); token = nextToken(pos)) {
        if (token.find("HTTP") == std::string_view::npos) continue;
        nextToken(pos); // the code
        std::string_view text = nextToken(pos);
        _statusText.assign(text); // empty when the line ends first
    }
}

std::shared_ptr<const network::ResponseBytes> XMLHttpRequest::shareResponseData(bool* sharedBefore) {
    if (!_responseData) _responseData = std::make_shared<const network::ResponseBytes>();
    *sharedBefore = _responseDataShared;
    _responseDataShared = true;
    return _responseData;
}

size_t XMLHttpRequest::responseBytesHeld() const {
    return _responseText.capacity() + (_responseData ? _responseData->capacity() : 0) + _unreadHeaders.capacity();
}

std::string XMLHttpRequest::getAllResponseHeaders() const {
    readHeaders();
    std::string text;
    for (const auto& [name, value] : _responseHeaders) text += name + ": " + value + "\n";
    return text;
}

std::string XMLHttpRequest::getResponseHeader(const std::string& name) const {
    readHeaders();
    auto it = _responseHeaders.find(asciiLower(name));
    return it == _responseHeaders.end() ? std::string() : it->second;
}

std::string XMLHttpRequest::getMimeType() const {
    if (!_overrideMimeType.empty()) return _overrideMimeType;
    std::string type = getResponseHeader("Content-Type");
    return type.empty() ? "text" : type;
}

void XMLHttpRequest::setTimeout(uint64_t milliseconds) {
    _timeout = milliseconds;
    _httpRequest->setTimeout(float(double(milliseconds) / 1000.0 + 2.0));
}

uint64_t XMLHttpRequest::getTimeout() const {
    double ms = double(_httpRequest->getTimeout()) * 1000.0;
    if (!(ms > 0)) return 0;
    if (ms >= 18446744073709551615.0) return UINT64_MAX;
    return uint64_t(ms);
}

} // namespace engine
