#pragma once
// Stand-in for the payment app's client package: the two operations the
// game-box SDK calls. Nothing here switches to another app: pay-order keeps
// what it was asked as a JSON line, and process-result reads the result the
// payment app put into its return URL. The return names the order it
// answers: "result" holds the order string the app was handed (absent in a
// return that names none), so an answer is never taken for another order's.
//
// No system-wide URL handler exists on Linux: a return URL reaches the
// shell's URL handling only when a test or the test driver hands it in.
//
// Threads: main thread (the completions run on the caller's thread, inside
// the call).

#include "platform/foundation/Value.h"

#include <deque>
#include <functional>
#include <string>

namespace platform {

class PaymentAppClient {
public:
    // The result dictionary: "resultStatus", "memo" and "result" (the order
    // answered), all texts.
    using Completion = std::function<void(const Value& resultDic)>;

    static PaymentAppClient& defaultService();

    // Keeps {"op":"payOrder","orderString":...,"fromScheme":...}; the log
    // line gives the order string's length only (it carries the platform's
    // signature). The completion is never called (there is no app to come
    // back from), so it is not kept.
    void payOrder(const std::string& orderString, const std::string& fromScheme, Completion completion);
    // "resultStatus", "memo" and "result" from the URL's query
    // (percent-decoded; an absent one reads ""), handed to the completion at
    // once. Keeps the URL.
    void processOrderWithPaymentResult(const std::string& url, Completion completion);

    // The result dictionary of a return URL (the query's keys above).
    static Value resultOfURL(const std::string& url);

    // The lines kept, in order: the last kKeptLines of them (returns come
    // from outside, as often as they are sent).
    static constexpr size_t kKeptLines = 64;
    const std::deque<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    PaymentAppClient() = default;
    void keep(std::string line);
    std::deque<std::string> lines_;
};

} // namespace platform
