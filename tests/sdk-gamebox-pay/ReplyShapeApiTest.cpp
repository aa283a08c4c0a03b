// The reply-shape table, through the API layer: every reply whose reading
// does not change with the moment it arrives in, each field it reads in
// every shape of the oracle's table, driven through the real transport and
// codec in one process against the fake platform, and held to the oracle
// and the class rules (ReplyShapeTable.h). The payments go to the fake's
// own routes, which take and charge the order, with the deciding field
// replaced in their answer: a charge the platform took is never told as a
// refusal. The replies whose reading depends on the moment (the pay ways,
// the result poll, the payment app's answers) and what the pay centre does
// with each outcome are in ReplyShapeScreenTest.cpp.

#include "ReplyShapeTable.h"

#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/account/OVLoginView.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/net/OVPayAPI.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"

#include <map>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace shapetable;
using namespace sdk::gamebox;
using oracle::Outcome;

const Text V(const char* s) { return Value(s); }

// What one call's callbacks told; held by them, so that a late one writes
// into a record still alive.
struct Record {
    Seen seen;
    bool done = false;
};
using Rec = std::shared_ptr<Record>;

// How one reply is asked and what its callbacks tell.
struct Call {
    const char* reply;    // the oracle's name
    const char* path;     // under the API base
    const char* encoding; // of a scripted reply: "codec", "json" or "gzip"
    std::string rest;     // the reply's other members, what a success needs
    // Asks it, the callbacks recording into `r`; r->done is set when the
    // call has ended, whether or not it called back.
    std::function<void(const Rec& r)> ask;
    // The fake's own route takes and charges the order; the field is
    // replaced in its answer.
    bool charged = false;
    const char* messageKey = nullptr; // its refusal's message, a field of its own
    const char* refusal = R"("0")";   // a refusal's flag, for the message rows
    bool mayCallNothing = false;      // some replies end it without a callback
};

// Callbacks that record.
template <typename... A> std::function<void(A...)> succeeds(const Rec& r) {
    return [r](A...) {
        ++r->seen.successes;
        r->done = true;
    };
}
std::function<void(const Message&)> fails(const Rec& r) {
    return [r](const Message& m) {
        ++r->seen.refusals;
        r->seen.message = m;
        r->done = true;
    };
}
std::function<void(const Message&, const Message&)> failsWithCode(const Rec& r) {
    return [r](const Message& m, const Message& c) {
        ++r->seen.refusals;
        r->seen.message = m;
        r->seen.code = c;
        r->seen.codeGiven = true;
        r->done = true;
    };
}
std::function<void()> unknown(const Rec& r) {
    return [r] {
        ++r->seen.unknowns;
        r->done = true;
    };
}

OVPayAPI api() { return OVPayAPI(AccountSession::current()); }
OVLoginAPI loginApi() { return OVLoginAPI(AccountSession::current()); }

const std::vector<Call>& calls() {
    static const std::vector<Call> table = {
        // The payments, priced as the fake prices them (6.00 at 0.95).
        {"web_pay_order", "H5pay/pay", "codec", R"("c": "/paypage?order=1", "b": "msg")",
         [](const Rec& r) {
             api().doH5PayWithMoney(V("6.00"), V("5.7"), std::nullopt, V("ord1"), V("0.95"), V("wx"), V("role1"),
                                    V("srv1"), V("元宝"), V("60元宝"), V("cp9"), succeeds<const NotifyServer&>(r),
                                    fails(r), succeeds<>(r), unknown(r));
         },
         true, "b"},
        {"alipay_app_order", "Alipayapp/apppayios", "json", R"("c": "order_string", "b": "msg")",
         [](const Rec& r) {
             api().doAlipayAppPayWithMoney(V("6.00"), V("5.7"), std::nullopt, V("ord1"), V("0.95"), V("role1"),
                                           V("srv1"), V("元宝"), V("60元宝"), V("cp9"), "Alipayapp/apppayios",
                                           succeeds<const AlipayInfo&>(r), fails(r), succeeds<>(r),
                                           unknown(r));
         },
         true, "b"},
        {"wechat_pay_order", "wxh5/h5pay", "codec", R"("data": "/wxpage?order=1", "msg": "msg")",
         [](const Rec& r) {
             api().doWxPayWithMoney(V("6.00"), V("5.7"), std::nullopt, V("ord1"), V("0.95"), V("role1"), V("srv1"),
                                    V("元宝"), V("60元宝"), V("cp9"), "wxh5/h5pay", succeeds<const NotifyServer&>(r),
                                    fails(r), succeeds<>(r), unknown(r));
         },
         true, "msg"},
        {"coin_charge", "Ttbpaynew/ttbnew", "codec", R"("c": "msg", "b": "PO1")",
         [](const Rec& r) {
             api().doPtbPayWithMoney(V("60"), V("57"), std::nullopt, V("ord1"), V("0.95"), V("role1"), V("srv1"),
                                     V("元宝"), V("60元宝"), V("cp9"), succeeds<const PtbPay&>(r),
                                     failsWithCode(r), unknown(r));
         },
         true, "c"},
        {"voucher_balance_charge", "Ttbpaynew/djqpay", "codec", R"("c": "msg", "b": "PO1")",
         [](const Rec& r) {
             api().doDjqPayWithMoney(V("6.00"), V("6"), std::nullopt, V("role1"), V("srv1"), V("元宝"), V("60元宝"),
                                     V("cp9"), succeeds<const DiscountPayWay&>(r), failsWithCode(r),
                                     unknown(r));
         },
         true, "c"},
        // The payment API's queries.
        {"coin_balance", "Ttbpay/getTTB", "codec", R"("b": "100", "c": "msg")",
         [](const Rec& r) { api().GetMyPtbMoneyWithsuccess(succeeds<const GetMyPtbResult&>(r), fails(r)); },
         false, "c"},
        {"voucher_balance", "Ttbpay/getDJQ", "codec", R"("b": "50", "c": "msg")",
         [](const Rec& r) {
             api().GetMyDiscountMoneyWithsuccess(succeeds<const GetMyDiscountResult&>(r), fails(r));
         },
         false, "c"},
        {"service_contacts", "Service/getkefu", "codec", R"("msg": "msg", "data": {"b": "10001"})",
         [](const Rec& r) { api().GetServiceQQAndPhonesuccess(succeeds<const HelpQQAndTel&>(r), fails(r)); },
         false, "msg"},
        {"order_records", "pay/payRecords", "codec", R"("msg": "msg", "data": [])",
         [](const Rec& r) {
             api().payRecordsWithStatus(V("1"), V("1"), succeeds<const OrderRecords&>(r), fails(r));
         },
         false, "msg"},
        {"game_details", "d", "codec", R"("msg": "msg", "data": {"z": "icon"})",
         [](const Rec& r) { api().getGameDetailInfosuccess(succeeds<const Text&>(r), fails(r)); }, false,
         "msg"},
        {"pay_way_code_2", "pay/getPayWayios", "codec", R"("msg": "msg", "data": [{"z": "2", "d": "B"}])",
         [](const Rec& r) { api().GetPayWayssuccess(succeeds<const Text&>(r), fails(r)); }, false, "msg"},
        // The account calls.
        {"login", "login/dologin", "codec",
         R"("x": "msg", "b": "main01", "c": "pw0001", "d": "sign", "e": "1700000000", "sid": "sid-2")",
         [](const Rec& r) {
             OVLoginAPI().LonginWithUsername(V("main01"), V("pw0001"), succeeds<const LoginResult&>(r),
                                             failsWithCode(r));
         },
         false, "x"},
        {"register", "login/register", "codec", R"("d": "msg", "b": "main02", "c": "pw0002")",
         [](const Rec& r) {
             OVLoginAPI().registerNewWithUsername(V("main02"), V("pw0002"), succeeds<const RegisterResult&>(r),
                                                  fails(r));
         },
         false, "d"},
        {"phone_register", "login/phoneRegister", "codec", R"("d": "msg", "b": "13800000000", "c": "pw0002")",
         [](const Rec& r) {
             OVLoginAPI().registerNewWithPhoneNumber(V("13800000000"), V("123456"), V("pw0002"),
                                                     succeeds<const RegisterResult&>(r), fails(r));
         },
         false, "d"},
        {"sms_code", "login/yzm", "codec", R"("d": "msg")",
         [](const Rec& r) {
             OVLoginAPI().getAuthCodeWithPhoneNumber(V("13800000000"), succeeds<const RegisterResult&>(r),
                                                     fails(r));
         },
         false, "d"},
        {"real_name", "login/idcheck", "codec", R"("b": "msg", "frz": "0", "nrz": "1")",
         [](const Rec& r) {
             loginApi().postRealNameToServerWithRealName(V("张三"), V("11010120000101001X"),
                                                         succeeds<const rzResult&>(r), fails(r));
         },
         false, "b"},
        {"notice", "Sdkmsg/indexios", "json", R"("msg": "ok", "data": {"id": 1, "status": "1", "content": "欢迎"})",
         [](const Rec& r) { loginApi().GetNoticeWithSuccess(succeeds<const GetNotice&>(r), failsWithCode(r)); }},
        {"role_upload", "User/setRole", "codec", "",
         [](const Rec& r) { loginApi().SetRoleInfoWithInfosuccess(succeeds<>(r), fails(r)); }},
        // The list calls nothing on a reply that is not its success.
        {"sub_accounts", "login/iosxiaohao", "gzip", R"("data": [])",
         [](const Rec& r) {
             loginApi().getSubNameListWithUserName(V("player01"), succeeds<const std::vector<REZSubNameModel>&>(r),
                                                   fails(r));
         },
         false, nullptr, R"("0")", true},
        // The screens' own readers, on the reply their transport brought.
        {"speed_overlay", "pay/getjiasu", "codec", "",
         [](const Rec& r) {
             NetWorkManager::sharedInstance().PostCouponURL(
                 api::kSpeed, Value::dictionary(),
                 [r](const std::optional<Value>& reply) {
                     if (OVAlterLoginVC::speedOverlayAllowed(reply)) ++r->seen.successes;
                     r->done = true;
                 },
                 [r](const std::optional<std::string>&) { r->done = true; });
         }},
        {"add_sub_account", "login/iosaddxiaohao", "gzip", R"("msg": "msg", "data": [])",
         [](const Rec& r) {
             REZNetTool::sharedInstance().POST(
                 apiBase() + api::kAddSubAccount, Value::dictionary(),
                 [r](const std::optional<Value>& reply) {
                     if (REZSubNameVC::addedList(reply)) ++r->seen.successes;
                     else ++r->seen.refusals;
                     r->done = true;
                 },
                 [r](const std::optional<std::string>&) { r->done = true; });
         }},
        {"vouchers", "pay/getcoupons", "codec", R"("data": [])",
         [](const Rec& r) {
             OVCouponsVC::requestCoupons(
                 AccountSession::current(), "6.00",
                 [r](std::vector<OVCouponsModel>) {
                     ++r->seen.successes;
                     r->done = true;
                 },
                 [r] { r->done = true; });
         }},
    };
    return table;
}

const Call& call(std::string_view name) {
    for (const auto& c : calls())
        if (name == c.reply) return c;
    ADD_FAILURE() << "no call for " << name;
    return calls().front();
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

class ReplyShapes : public paytest::PayFlowFixture {
protected:
    void SetUp() override {
        PayFlowFixture::SetUp();
        ASSERT_TRUE(startServer());
        resetPayments();
    }
    // Purses that no row empties, the platform's discount.
    void resetPayments() {
        payments(R"({"reset": true, "discount": "0.95", "users": {"player01": {"ptb": 100000000, "djq": 100000000}}})");
    }

    // The reply of `c` with `field` in `shape` (and `rest`): scripted, or
    // the fake's own answer with the field replaced.
    void place(const Call& c, std::string_view field, const oracle::Shape& shape, const std::string& rest) {
        if (c.charged) {
            const std::string key(field);
            const std::string spec =
                shape.json ? R"({"drop": {}, "replace": {")" + std::string(c.path) + R"(": {")" + key + R"(": )" +
                                 shape.json + R"(, )" + rest + "}}}"
                           : R"({"replace": {")" + std::string(c.path) + R"(": {)" + rest + R"(}}, "drop": {")" +
                                 c.path + R"(": [")" + key + R"("]}})";
            payments(spec);
            return;
        }
        script(c.path, std::string(R"([{"encoding": ")") + c.encoding + R"(", "body": )" +
                           oracle::withField(field, shape, rest) + "}]");
    }

    // Asks `c` and waits until it has ended.
    Seen ask(const Call& c) {
        auto r = std::make_shared<Record>();
        const size_t before = c.mayCallNothing ? serverSeen() : 0;
        c.ask(r);
        if (c.mayCallNothing) {
            // It may end without a callback: its request reached the server,
            // then the reply had its time.
            EXPECT_TRUE(waitUntil([&] { return r->done || serverSeen() > before; }));
            if (!r->done) waitUntil([&] { return r->done; }, 0.2);
        } else {
            EXPECT_TRUE(waitUntil([&] { return r->done; })) << "no answer";
        }
        driver_.settle(); // a second callback would come now
        ++rowsRun();
        return r->seen;
    }
    size_t serverSeen() { return requests().size(); }

    // Every shape of the deciding field: the oracle's outcome and code, the
    // class rules; for a payment, the platform took each order.
    void decidingField(const Call& c) {
        const oracle::Reply& reply = *oracle::reply(c.reply);
        const std::string field(reply.field.empty() ? "f" : reply.field);
        size_t taken = 0;
        for (const auto& shape : oracle::kShapes) {
            SCOPED_TRACE(std::string(c.reply) + ": \"" + field + "\" " + std::string(shape.name));
            place(c, field, shape, c.rest);
            const Seen seen = ask(c);
            const OracleField f(shape);
            expectAsTheOracle(reply, oracle::expect(reply, f.field), seen, shape.clean);
            if (seen.outcome() == Outcome::Refusal && c.messageKey) EXPECT_EQ(seen.message, Message("msg"));
            if (c.charged) {
                EXPECT_EQ(orders().size(), ++taken) << "the platform took the order";
            }
        }
    }

    // Every shape of the refusal's message: handed on only as a text.
    void messageField(const Call& c) {
        if (!c.messageKey) return;
        const oracle::Reply& reply = *oracle::reply(c.reply);
        for (const auto& shape : oracle::kShapes) {
            SCOPED_TRACE(std::string(c.reply) + ": message \"" + c.messageKey + "\" " + std::string(shape.name));
            std::string rest = "\"" + std::string(reply.field) + "\": " + c.refusal;
            if (c.rest.find("\"data\"") != std::string::npos) rest += R"(, "data": {})";
            script(c.path, std::string(R"([{"encoding": ")") + c.encoding + R"(", "body": )" +
                               oracle::withField(c.messageKey, shape, rest) + "}]");
            const Seen seen = ask(c);
            ASSERT_EQ(seen.outcome(), Outcome::Refusal);
            const OracleField f(shape);
            EXPECT_EQ(seen.message, oracle::shownText(f.field));
        }
    }

    // A request without a readable reply: never received, lost, no object.
    void deliveries(const Call& c) {
        const oracle::Reply& reply = *oracle::reply(c.reply);
        const struct {
            oracle::Delivery delivery;
            const char* name;
        } kinds[] = {{oracle::Delivery::NotSent, "never sent"},
                     {oracle::Delivery::LostReply, "lost"},
                     {oracle::Delivery::Undecodable, "no object"}};
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(c.reply) + ": " + k.name);
            Seen seen;
            if (k.delivery == oracle::Delivery::NotSent) {
                useHost("http://127.0.0.1:" + std::to_string(closedPort()));
                auto r = std::make_shared<Record>();
                c.ask(r);
                waitUntil([&] { return r->done; }, 1);
                driver_.settle();
                seen = r->seen;
                useHost(server_.url(""));
            } else {
                script(c.path, k.delivery == oracle::Delivery::LostReply ? R"([{"mode": "close"}])"
                                                                         : R"([{"mode": "garbage"}])");
                seen = ask(c);
            }
            driver_.settle();
            const auto e = oracle::expectWithout(reply, k.delivery);
            expectAsTheOracle(reply, e, seen, true);
        }
    }

    // Every member of each reply's success but the deciding field, in
    // every shape (below).
    void everyOtherField(std::initializer_list<const char*> names);

    void wholeReply(const char* name) {
        const Call& c = call(name);
        decidingField(c);
        messageField(c);
        deliveries(c);
        if (c.charged) resetPayments();
    }
};

TEST_F(ReplyShapes, WebPayOrder) { wholeReply("web_pay_order"); }
TEST_F(ReplyShapes, AlipayAppOrder) { wholeReply("alipay_app_order"); }
TEST_F(ReplyShapes, WechatPayOrder) { wholeReply("wechat_pay_order"); }
TEST_F(ReplyShapes, CoinCharge) { wholeReply("coin_charge"); }
TEST_F(ReplyShapes, VoucherBalanceCharge) { wholeReply("voucher_balance_charge"); }

TEST_F(ReplyShapes, PaymentQueries) {
    for (const char* name :
         {"coin_balance", "voucher_balance", "service_contacts", "order_records", "game_details", "pay_way_code_2"})
        wholeReply(name);
}

TEST_F(ReplyShapes, AccountCalls) {
    for (const char* name : {"login", "register", "phone_register", "sms_code", "real_name", "notice", "role_upload",
                             "sub_accounts"})
        wholeReply(name);
}

TEST_F(ReplyShapes, ScreensReadersOfTheirReplies) {
    for (const char* name : {"speed_overlay", "add_sub_account", "vouchers"}) wholeReply(name);
}

// Every other field of each reply, in every shape, beside the platform's
// success: the members of a success as the platform sends them, one at a
// time (and one level into a nested object or a list's first entry) in
// each shape of the oracle's table. Whatever they hold, the ask is
// answered once and a success stays a success: a charge or an order the
// platform took (its own routes, so it is really taken) is never told as
// a refusal or an unknown; what the screens show of these fields is in
// the screen tables, VoucherFields and LoginFields.

// The members of each success beside the deciding field.
const std::map<std::string, std::string>& successMembers() {
    static const std::map<std::string, std::string> successes = {
        {"web_pay_order", R"("c": "/paypage?order=1", "b": "下单成功")"},
        {"alipay_app_order", R"("c": "order_string", "b": "下单成功")"},
        {"wechat_pay_order", R"("data": "/wxpage?order=1", "msg": "ok")"},
        {"coin_charge", R"("c": "支付成功", "b": "PO1")"},
        {"voucher_balance_charge", R"("c": "支付成功", "b": "PO1")"},
        {"coin_balance", R"("b": "100", "c": "ok")"},
        {"voucher_balance", R"("b": "50", "c": "ok")"},
        {"service_contacts",
         R"("msg": "ok", "data": {"b": "10001", "z": "400-000-0000", "c": "10", "d": "d", "e": "1"})"},
        {"order_records", R"("msg": "ok", "data": [{"z": "PO1", "b": "6.00", "paytype": "wx", "d": "2026-01-01"}])"},
        {"game_details", R"("msg": "ok", "data": {"z": "icon.png", "b": "描述", "e": "", "f": "游戏"})"},
        {"pay_way_code_2", R"("msg": "ok", "data": [{"z": "2", "d": "B"}])"},
        {"login", R"("x": "ok", "b": "main01", "c": "pw0001", "d": "sign", "e": "1700000000", "sid": "sid-2", )"
                  R"("rz": "0", "frz": "0", "nrz": "1", "lmit": "1700003600", "isck": "1")"},
        {"register", R"("d": "ok", "b": "main02", "c": "pw0002")"},
        {"phone_register", R"("d": "ok", "b": "13800000000", "c": "pw0002")"},
        {"sms_code", R"("d": "ok")"},
        {"real_name", R"("b": "ok", "frz": "0", "nrz": "1", "lmit": "1700003600")"},
        {"notice", R"("msg": "ok", "data": {"id": 1, "status": "1", "content": "欢迎"})"},
        {"sub_accounts",
         R"("data": [{"nickname": "小号1", "username": "sub01", "sign": "xsign", "login_time": "1700000000"}])"},
        {"add_sub_account", R"("msg": "ok", "data": [{"nickname": "小号1", "username": "sub01"}])"},
        {"vouchers", R"("msg": "ok", "data": [])"},
    };
    return successes;
}

void ReplyShapes::everyOtherField(std::initializer_list<const char*> names) {
    using Path = std::vector<std::string>; // a key, then a key of its object or of its list's first entry
    auto toText = [](const rapidjson::Value& v) {
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        v.Accept(writer);
        return std::string(out.GetString(), out.GetSize());
    };
    // The members' text with the field at `path` in `shape`.
    auto withShape = [&](const std::string& members, const Path& path, const oracle::Shape& shape) {
        rapidjson::Document d;
        d.Parse(("{" + members + "}").c_str());
        rapidjson::Value* parent = &d;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            parent = &(*parent)[path[i].c_str()];
            if (parent->IsArray()) parent = &(*parent)[0];
        }
        const char* key = path.back().c_str();
        parent->RemoveMember(key);
        if (shape.json) {
            rapidjson::Document v(&d.GetAllocator());
            v.Parse(shape.json);
            parent->AddMember(rapidjson::Value(key, d.GetAllocator()), rapidjson::Value(v, d.GetAllocator()),
                              d.GetAllocator());
        }
        const std::string all = toText(d);
        return all.substr(1, all.size() - 2);
    };
    size_t rows = 0;
    for (const std::string name : names) {
        const std::string& members = successMembers().at(name);
        const Call& c = call(name);
        const oracle::Reply& reply = *oracle::reply(c.reply);
        rapidjson::Document d;
        d.Parse(("{" + members + "}").c_str());
        ASSERT_FALSE(d.HasParseError()) << name;
        std::vector<Path> paths;
        for (const auto& m : d.GetObject()) {
            const std::string key = m.name.GetString();
            paths.push_back({key});
            const rapidjson::Value* inner = &m.value;
            if (inner->IsArray() && !inner->Empty()) inner = &(*inner)[0];
            if (inner->IsObject())
                for (const auto& n : inner->GetObject()) paths.push_back({key, n.name.GetString()});
        }
        size_t taken = c.charged ? orders().size() : 0;
        for (const Path& path : paths) {
            std::string where;
            for (const auto& k : path) where += (where.empty() ? "" : ".") + k;
            for (const auto& shape : oracle::kShapes) {
                SCOPED_TRACE(name + ": \"" + where + "\" " + std::string(shape.name) + " beside a success");
                if (c.charged) {
                    const std::string& key = path.front();
                    payments(shape.json ? R"({"drop": {}, "replace": {")" + std::string(c.path) + R"(": {")" + key +
                                              R"(": )" + shape.json + "}}}"
                                        : R"({"replace": {}, "drop": {")" + std::string(c.path) + R"(": [")" + key +
                                              R"("]}})");
                } else {
                    std::string body = "{\"" + std::string(reply.field) + R"(": "1")";
                    const std::string rest = withShape(members, path, shape);
                    if (!rest.empty()) body += ", " + rest;
                    script(c.path, std::string(R"([{"encoding": ")") + c.encoding + R"(", "body": )" + body + "}}]");
                }
                // Only the lists that read their entries may end without a word:
                // the pay way of code 2 calls nothing without an entry whose "z"
                // is 2 as integer; the sub-account list may list nothing.
                const OracleField f(shape);
                const bool silent = name == "pay_way_code_2" && path.front() == "data" &&
                                    (path.size() == 1 || (path.back() == "z" && oracle::asInteger(f.field) != 2));
                auto r = std::make_shared<Record>();
                c.ask(r);
                if (silent) {
                    EXPECT_FALSE(waitUntil([&] { return r->done; }, 0.15)) << "called on a list without its way";
                } else if (c.mayCallNothing) {
                    waitUntil([&] { return r->done; }, 0.3);
                } else {
                    EXPECT_TRUE(waitUntil([&] { return r->done; })) << "never answered";
                }
                driver_.settle(); // a second callback would come now
                ++rowsRun();
                ++rows;
                const Seen& seen = r->seen;
                const int calls = seen.successes + seen.refusals + seen.unknowns;
                EXPECT_LE(calls, 1) << "answered twice";
                if (c.charged) {
                    EXPECT_EQ(seen.successes, 1) << "a payment the platform took, told as "
                                                 << (seen.refusals ? "a refusal" : seen.unknowns ? "unknown" : "nothing");
                    ++taken;
                    if (shape.name == "absent" || shape.name == "number_1") // the platform took each: asked twice a field
                        EXPECT_EQ(orders().size(), taken) << "the platform took the order";
                } else if (reply.rule == oracle::Rule::Screen && path.front() != "data" &&
                           reply.messageKey != path.front()) {
                    // A field that decides nothing turns no success into a failure.
                    if (calls == 1 && name != "vouchers") EXPECT_EQ(seen.successes, 1);
                }
            }
        }
        if (c.charged) resetPayments();
    }
    EXPECT_GE(rows, names.size() * oracle::kShapes.size()) << "a reply without a field swept";
}

TEST_F(ReplyShapes, EveryOtherFieldOfThePayments) {
    everyOtherField({"web_pay_order", "alipay_app_order", "wechat_pay_order", "coin_charge", "voucher_balance_charge"});
}
TEST_F(ReplyShapes, EveryOtherFieldOfTheQueries) {
    everyOtherField({"coin_balance", "voucher_balance", "service_contacts", "order_records", "game_details",
                     "pay_way_code_2", "vouchers"});
}
TEST_F(ReplyShapes, EveryOtherFieldOfTheAccountCalls) {
    everyOtherField({"login", "register", "phone_register", "sms_code", "real_name"});
}
TEST_F(ReplyShapes, EveryOtherFieldOfTheNoticeAndSubAccounts) {
    everyOtherField({"notice", "sub_accounts", "add_sub_account"});
}

// The logout's reply, whatever it holds: the account is gone and the toast
// says so; with no reply at all, no toast.
TEST_F(ReplyShapes, Logout) {
    const oracle::Reply& reply = *oracle::reply("logout");
    auto run = [&](Outcome expected) {
        gbtest::playAs("player01");
        clearToasts();
        const size_t before = serverSeen();
        OVLoginAPI().LonginOutSendToService();
        EXPECT_FALSE(AccountSession::current()) << "signed out at once";
        waitUntil([&] { return serverSeen() > before; });
        auto toasted = [&] {
            auto shown = toasts();
            return std::find(shown.begin(), shown.end(), "退出成功") != shown.end();
        };
        waitUntil(toasted, expected == Outcome::Success ? 10 : 0.3);
        EXPECT_EQ(toasted(), expected == Outcome::Success);
        ++rowsRun();
    };
    for (const auto& shape : oracle::kShapes) {
        SCOPED_TRACE(std::string("logout: ") + std::string(shape.name));
        script("login/logout", R"([{"body": )" + oracle::withField("f", shape) + "}]");
        const OracleField f(shape);
        run(oracle::expect(reply, f.field).outcome);
    }
    script("login/logout", R"([{"mode": "close"}])");
    run(oracle::expectWithout(reply, oracle::Delivery::LostReply).outcome);
    script("login/logout", R"([{"mode": "garbage"}])");
    run(oracle::expectWithout(reply, oracle::Delivery::Undecodable).outcome);
}

// A voucher's fields as the chooser's card shows them: each in every shape,
// the others as the platform sends them.
TEST_F(ReplyShapes, VoucherFields) {
    const std::map<std::string, std::string> good = {{"cid", R"("17")"},        {"gid", R"("0")"},
                                                     {"pay_money", R"("5")"},  {"coupon_money", R"("3")"},
                                                     {"av", R"("1")"},         {"coupon_name", R"("满5减3")"},
                                                     {"av_time", R"("2099")"}, {"gamename", R"("游戏")"}};
    for (const auto& [field, value] : good) {
        for (const auto& shape : oracle::kShapes) {
            SCOPED_TRACE("vouchers: \"" + field + "\" " + std::string(shape.name));
            std::string rest;
            for (const auto& [other, v] : good)
                if (other != field) rest += (rest.empty() ? "" : ", ") + ("\"" + other + "\": " + v);
            script("pay/getcoupons",
                   R"([{"body": {"code": "1", "data": [)" + oracle::withField(field, shape, rest) + "]}}]");
            std::optional<std::vector<OVCouponsModel>> listed;
            OVCouponsVC::requestCoupons(AccountSession::current(), "6.00",
                                        [&](std::vector<OVCouponsModel> models) { listed = std::move(models); });
            ASSERT_TRUE(waitUntil([&] { return listed.has_value(); }));
            ASSERT_EQ(listed->size(), 1u);
            ++rowsRun();
            const OVCouponsModel& model = listed->front();
            auto cell = OVCouponsCell::create();
            cell->setModel(model);

            rapidjson::Document d;
            d.Parse(("{" + rest + (rest.empty() || !shape.json ? "" : ", ") +
                     (shape.json ? "\"" + field + "\": " + shape.json : std::string()) + "}")
                        .c_str());
            auto at = [&](const char* key) { return oracle::fieldOf(d, key); };
            const bool amounts = oracle::readsAsAmount(at("pay_money")) && oracle::readsAsAmount(at("coupon_money"));
            const bool usable =
                oracle::equals(at("av"), "1") && amounts && oracle::textOf(at("cid")).value_or("") != "";
            EXPECT_EQ(cell->btn()->isEnabled(), usable) << "the choose button";
            EXPECT_EQ(model.canApply(), amounts && oracle::textOf(at("cid")).value_or("") != "");
            EXPECT_EQ(model.cid, oracle::textOf(at("cid")).value_or("")) << "the id sent with the payment";
            EXPECT_EQ(cell->couponsL()->text(),
                      oracle::readsAsAmount(at("coupon_money")) ? *oracle::textOf(at("coupon_money")) + "元" : "");
            EXPECT_EQ(cell->showL()->text(), oracle::asInteger(at("gid")) != 0 ? "专用券" : "通用券");
            EXPECT_EQ(model.coupon_name, oracle::shownText(at("coupon_name")).value_or(""));
            EXPECT_EQ(model.av_time, oracle::shownText(at("av_time")).value_or(""));
            EXPECT_EQ(model.gamename, oracle::shownText(at("gamename")).value_or(""));
        }
    }
}

// The login's fields the follow-up reads: "rz" (the real-name form first),
// "frz" (verification compulsory), "nrz" (the play-time limit).
TEST_F(ReplyShapes, LoginFields) {
    const char* good = R"("z": "1", "x": "ok", "b": "main01", "c": "pw0001", "d": "sign", "e": "1700000000")";
    for (const char* field : {"rz", "frz", "nrz"}) {
        for (const auto& shape : oracle::kShapes) {
            SCOPED_TRACE(std::string("login: \"") + field + "\" " + std::string(shape.name));
            std::string rest = good;
            if (std::string(field) == "nrz") rest += R"(, "frz": "1")";
            script("login/dologin", R"([{"body": )" + oracle::withField(field, shape, rest) + "}]");
            std::optional<LoginResult> result;
            OVLoginAPI().LonginWithUsername(V("main01"), V("pw0001"), [&](const LoginResult& r) { result = r; },
                                            nullptr);
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
            ++rowsRun();
            const OracleField f(shape);
            const std::string name = field;
            if (name == "rz") {
                EXPECT_EQ(OVLoginView::asksRealName(*result), oracle::equals(f.field, "1"));
            } else if (name == "frz") {
                EXPECT_EQ(result->isMustRZ, oracle::asFlag(f.field));
            } else {
                EXPECT_EQ(PlayTimeLimit::isLimited(*result), oracle::asInteger(f.field) == 2);
            }
        }
    }
}

} // namespace
