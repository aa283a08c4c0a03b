/*
 * Records payment requests and returns as JSON lines, and turns a return URL into a result
 * dictionary. A return is parsed first, then kept and logged, and the completion is called last,
 * so it already finds the URL among the kept lines. The kept lines are the only state, and there
 * is no lock around them.
 */
#include "platform/payapp/PaymentAppClient.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/JsonQuote.h"

namespace platform {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; a '%' without two hexadecimal digits stays as it is.
std::string percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it is. "%41" gives
        // 4 * 16 + 1 = 65, 'A'. A '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out.push_back(char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string query(const std::string& url) {
    size_t start = url.find('?');
    if (start == std::string::npos) return "";
    size_t end = url.find('#', start);
    // Without the '?' and the fragment: for "x?a=1#b" start is 1 and end is 5, so three characters
    // from index 2 give "a=1".
    return url.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

} // namespace

PaymentAppClient& PaymentAppClient::defaultService() {
    static PaymentAppClient* client = new PaymentAppClient();
    return *client;
}

void PaymentAppClient::keep(std::string line) {
    lines_.push_back(std::move(line));
    // One line is added per call, so dropping one is enough to stay within the limit.
    if (lines_.size() > kKeptLines) lines_.pop_front();
}

void PaymentAppClient::payOrder(const std::string& orderString, const std::string& fromScheme, Completion) {
    keep("{\"op\":\"payOrder\",\"orderString\":" + jsonQuote(orderString) + ",\"fromScheme\":" +
         jsonQuote(fromScheme) + "}");
    engine::log("payapp: {\"op\":\"payOrder\",\"orderLength\":%zu,\"fromScheme\":%s}", orderString.size(),
                jsonQuote(fromScheme).c_str());
}

Value PaymentAppClient::resultOfURL(const std::string& url) {
    Value result = Value::dictionary();
    // Set beforehand, so that a key the query lacks reads as empty text.
    result.set("resultStatus", Value(std::string()));
    result.set("memo", Value(std::string()));
    result.set("result", Value(std::string()));
    const std::string q = query(url);
    size_t pos = 0;
    while (pos <= q.size()) {
        size_t amp = q.find('&', pos);
        const std::string piece = q.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = piece.find('=');
        // Decoded only after the split at '&' and '=', so an escaped "%26" or "%3D" inside a value
        // does not cut it.
        const std::string key = percentDecode(piece.substr(0, eq));
        // Without the test of eq, a bare "memo" would get its own name as value, since npos + 1
        // wraps to 0.
        if ((key == "resultStatus" || key == "memo" || key == "result") && eq != std::string::npos)
            result.set(key, Value(percentDecode(piece.substr(eq + 1))));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return result;
}

void PaymentAppClient::processOrderWithPaymentResult(const std::string& url, Completion completion) {
    const Value result = resultOfURL(url);
    keep("{\"op\":\"processOrderWithPaymentResult\",\"url\":" + jsonQuote(url) + "}");
    engine::log("payapp: {\"op\":\"processOrderWithPaymentResult\",\"resultStatus\":%s}",
                jsonQuote(result.get("resultStatus").asText()).c_str());
    if (completion) completion(result);
}

} // namespace platform
