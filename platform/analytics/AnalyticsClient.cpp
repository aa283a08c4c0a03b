/*
 * Turns each report call into one JSON object that starts with the operation's name under "op",
 * followed by the fields in the order the caller lists them. The public methods describe their
 * arguments as Field values and hand them to keep, which builds the line twice: a full one for the
 * list that lines() copies out, and one without identifiers for the log. The list is file-level
 * state rather than part of the instance, and one mutex guards it.
 */
#include "platform/analytics/AnalyticsClient.h"

#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <initializer_list>
#include <mutex>

namespace platform {

namespace {

std::mutex s_mutex;
std::vector<std::string> s_lines;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// A tagged value: Text and Json use the text member, Integer and Real use number. The identifier
// flag keeps a field out of the logged line.
struct Field {
    const char* key;
    enum { Text, Integer, Real, Json } kind;
    std::string text;
    double number = 0;
    bool identifier = false;
};

Field text(const char* key, const std::string& value, bool identifier = false) {
    return {key, Field::Text, value, 0, identifier};
}
// A double holds each 32-bit integer exactly, so the cast back to int in line() returns the same
// value, 2147483647 included.
Field integer(const char* key, int value) { return {key, Field::Integer, "", double(value)}; }
Field real(const char* key, float value) { return {key, Field::Real, "", double(value)}; }

std::string line(const char* op, std::initializer_list<Field> fields, bool forLog) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("op");
    w.String(op);
    for (const Field& f : fields) {
        if (forLog && f.identifier) continue;
        w.Key(f.key);
        switch (f.kind) {
        // Passing the length keeps text after an embedded zero byte; the writer escapes that byte.
        case Field::Text: w.String(f.text.c_str(), rapidjson::SizeType(f.text.size())); break;
        case Field::Integer: w.Int(int(f.number)); break;
        case Field::Real: w.Double(f.number); break;
        case Field::Json: {
            rapidjson::Document doc;
            // The text is parsed and written as nested JSON, not as a quoted string: {"a":1} under
            // "data" gives "data":{"a":1}. Empty or unparsable text gives null, so the key is
            // present either way.
            if (f.text.empty() || !engine::parseJson(f.text, doc, "analytics")) {
                w.Null();
            } else {
                doc.Accept(w);
            }
            break;
        }
        }
    }
    w.EndObject();
    return buffer.GetString();
}

void keep(const char* op, std::initializer_list<Field> fields) {
    std::string kept = line(op, fields, false);
    std::string logged = line(op, fields, true);
    // Both lines are built before the lock is taken, so parsing and formatting don't hold up other
    // threads. Storing and logging share one lock, which keeps the log in the same order as the
    // list.
    std::lock_guard lock(s_mutex);
    s_lines.push_back(kept);
    engine::log("analytics: %s", logged.c_str());
}

} // namespace

AnalyticsClient& AnalyticsClient::instance() {
    // Built on the first call; the language makes that initialization happen once even when
    // threads race to it.
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::start(const std::string& appId, const std::string& channelId) {
    keep("start", {text("appId", appId), text("channelId", channelId)});
}

// The flag is recorded as 1 or 0 and changes nothing else here: keep goes on logging after a
// false.
void AnalyticsClient::setLogEnabled(bool enabled) { keep("setLogEnabled", {integer("enabled", enabled ? 1 : 0)}); }

void AnalyticsClient::economy(const std::string& item, int count, float totalPrice, const std::string& campaign) {
    keep("economy", {text("item", item), integer("count", count), real("totalPrice", totalPrice),
                     text("campaign", campaign)});
}

void AnalyticsClient::quest(const std::string& quest, int status, const std::string& type) {
    keep("quest", {text("quest", quest), integer("status", status), text("type", type)});
}

void AnalyticsClient::event(const std::string& name, const std::string& dataJson) {
    // The Json kind has no helper function, so the field is built in place.
    keep("event", {text("name", name), Field{"data", Field::Json, dataJson}});
}

void AnalyticsClient::login(const LoginReport& r) {
    keep("login", {text("accountId", r.accountId, true), text("age", r.age), text("serverId", r.serverId),
                   integer("level", r.level), text("role", r.role)});
}

void AnalyticsClient::registration(const RegistrationReport& r) {
    keep("registration", {text("accountId", r.accountId, true), integer("gender", r.gender), text("age", r.age),
                          text("serverId", r.serverId), text("accountType", r.accountType), text("role", r.role)});
}

void AnalyticsClient::payment(const PaymentReport& r) {
    // The order is the one field marked as an identifier; amounts, product name and campaign do
    // appear in the log.
    keep("payment", {text("order", r.order, true), text("paymentType", r.paymentType),
                     text("currencyType", r.currencyType), real("currencyAmount", r.currencyAmount),
                     real("virtualCoinAmount", r.virtualCoinAmount), text("iapName", r.iapName),
                     integer("iapAmount", r.iapAmount), integer("level", r.level), text("campaign", r.campaign)});
}

std::vector<std::string> AnalyticsClient::lines() const {
    std::lock_guard lock(s_mutex);
    // The copy is made before the lock is released, so the caller can read it while other threads
    // add lines.
    return s_lines;
}

void AnalyticsClient::clear() {
    std::lock_guard lock(s_mutex);
    s_lines.clear();
}

} // namespace platform
