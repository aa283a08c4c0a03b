// The game-box platform's replies as its own client reads them, and what the
// SDK must do with every shape of the field that decides each reply. Written
// from the platform's protocol alone, without the SDK's code, to hold the SDK
// to: a test builds a reply with a field of each shape and compares what the
// SDK did with `expect`.
//
// The one rule behind the outcomes: the platform's reading decides success,
// whatever form spelled it; a reply to a charge or an order is a refusal only
// in the platform's refusal forms (a cleanly read integer other than success);
// what the client cannot read there is the unknown outcome, never a refusal
// and never an invitation to pay again. Replies on which no money moves
// (lists, balances, the account screens) keep their own failure path, and show
// nothing that was not checked.
//
// Header-only; needs rapidjson and the standard library.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform_reply_oracle {

// A reply field; nullptr when the reply has no such key.
using Field = const rapidjson::Value*;

inline Field fieldOf(const rapidjson::Value& reply, const char* key) {
  if (!reply.IsObject()) return nullptr;
  auto it = reply.FindMember(key);
  return it == reply.MemberEnd() ? nullptr : &it->value;
}

// ---------------------------------------------------------------------------
// Readings

// The value's text, which every reading starts from:
//  - a text: itself, byte for byte (" 1", "01", "1.0", markup unchanged);
//  - an integer number: its decimal digits, "-" first when negative;
//  - any other number: its shortest exact decimal form, never an exponent and
//    no fraction when the value is whole (1.0 -> "1", 1e3 -> "1000", 1.5 ->
//    "1.5"): the text of the value, not of the bytes that carried it;
//  - true and false: "true" and "false" (no digits: both read as 0);
//  - absent, null, a list, an object: no text at all.
inline std::optional<std::string> textOf(Field v) {
  if (!v || v->IsNull() || v->IsArray() || v->IsObject()) return std::nullopt;
  if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
  if (v->IsBool()) return std::string(v->GetBool() ? "true" : "false");
  if (v->IsInt64()) return std::to_string(v->GetInt64());
  if (v->IsUint64()) return std::to_string(v->GetUint64());
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v->GetDouble(), std::chars_format::fixed);
  if (r.ec != std::errc()) return std::nullopt;
  return std::string(buf, r.ptr);
}

// "As integer": the text read as a decimal integer. White space and one sign
// may come before the digits (so " 1" is the 1 the platform meant: of two
// readings, the one that sees a success); reading stops at the first
// character that is not a digit ("1.0" and "1abc" read 1); no digits there,
// and no text, read 0. Digits past the 64-bit range hold at its bound, so a
// huge number never wraps round to a small one (2^64 + 1 is not 1).
inline std::int64_t asIntegerText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t n = 0;  // kept negative when negative, so INT64_MIN fits
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int d = s[i] - '0';
    if (negative) {
      n = n < (std::numeric_limits<std::int64_t>::min() + d) / 10
              ? std::numeric_limits<std::int64_t>::min()
              : n * 10 - d;
    } else {
      n = n > (kMax - d) / 10 ? kMax : n * 10 + d;
    }
  }
  return n;
}

inline std::int64_t asInteger(Field v) {
  const auto t = textOf(v);
  return t ? asIntegerText(*t) : 0;
}

// "Equals": the value's text compared with a text, byte for byte. A number
// compares by its text (1 and 1.0 equal "1"); a value without text equals
// nothing.
inline bool equals(Field v, std::string_view text) {
  const auto t = textOf(v);
  return t && *t == text;
}

// "Is the text": only a JSON text that equals it. The account calls take no
// number for their flag ("z" 1 as a number is not a login).
inline bool isText(Field v, std::string_view text) {
  return v && v->IsString() && std::string_view(v->GetString(), v->GetStringLength()) == text;
}

// Whether the client can read the value as the integer the platform meant: a
// JSON integer number, or a text of one optional sign and decimal digits
// only ("01" and "+1" included), within the 64-bit range. A fraction, white
// space, another type or digits past the range are values the client cannot
// read with certainty.
inline std::optional<std::int64_t> cleanInteger(Field v) {
  if (!v) return std::nullopt;
  if (v->IsInt64()) return v->GetInt64();
  if (!v->IsString()) return std::nullopt;
  const std::string_view s(v->GetString(), v->GetStringLength());
  const std::size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (start == s.size()) return std::nullopt;
  for (std::size_t i = start; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  std::int64_t n = 0;
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(first, s.data() + s.size(), n);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return n;
}

inline bool readsCleanly(Field v) { return cleanInteger(v).has_value(); }

// Text the client may show from a reply field (a toast, a notice, a label): a
// JSON text as it stands, markup shown as letters and never rendered. Any
// other value shows nothing: never "(null)", "true", a number's digits or a
// list's brackets in place of a message.
inline std::optional<std::string> shownText(Field v) {
  if (!v || !v->IsString()) return std::nullopt;
  return std::string(v->GetString(), v->GetStringLength());
}

// A balance or amount the client may show or reckon with: not negative, as a
// JSON number or as a text of digits with at most one "." between digits
// ("6.00", "57", "0"; not "-5", "abc", "inf", " 5", "5.").
inline bool readsAsAmount(Field v) {
  if (!v) return false;
  if (v->IsNumber()) return v->IsUint64() || (v->IsDouble() && v->GetDouble() >= 0);
  if (!v->IsString()) return false;
  const std::string_view s(v->GetString(), v->GetStringLength());
  std::size_t digitsBefore = 0, digitsAfter = 0, dots = 0;
  for (char c : s) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (c >= '0' && c <= '9') {
      ++(dots ? digitsAfter : digitsBefore);
    } else {
      return false;
    }
  }
  return digitsBefore > 0 && (dots == 0 || digitsAfter > 0);
}

// The login's yes/no fields ("frz": verification is compulsory): true for
// true, for a number other than 0, and for a text whose first significant
// character is a digit 1 to 9 or one of "Y", "y", "T", "t" (white space, one
// sign and leading zeros are not significant); false otherwise and when
// absent.
inline bool asFlag(Field v) {
  if (!v) return false;
  if (v->IsBool()) return v->GetBool();
  if (v->IsNumber()) return v->IsDouble() ? v->GetDouble() != 0 : !(v->IsUint64() && v->GetUint64() == 0);
  if (!v->IsString()) return false;
  std::string_view s(v->GetString(), v->GetStringLength());
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i == s.size()) return false;
  const char c = s[i];
  return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

// ---------------------------------------------------------------------------
// The shapes a reply field takes in the tests, with the readings decided for
// each. `json` is the field's JSON text; nullptr leaves the key out.

struct Shape {
  std::string_view name;  // usable in a test's name
  const char* json;
  const char* text;       // textOf; nullptr: no text
  std::int64_t asInteger;
  bool clean;             // readsCleanly
};

inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

inline constexpr std::array kShapes{
    Shape{"absent", nullptr, nullptr, 0, false},
    Shape{"empty_text", R"("")", "", 0, false},
    Shape{"null", "null", nullptr, 0, false},
    Shape{"true", "true", "true", 0, false},
    Shape{"false", "false", "false", 0, false},
    Shape{"number_0", "0", "0", 0, true},
    Shape{"number_1", "1", "1", 1, true},
    Shape{"text_0", R"("0")", "0", 0, true},
    Shape{"text_1", R"("1")", "1", 1, true},
    Shape{"number_1_0", "1.0", "1", 1, false},
    Shape{"text_1_0", R"("1.0")", "1.0", 1, false},
    Shape{"number_1_5", "1.5", "1.5", 1, false},
    Shape{"text_space_1", R"(" 1")", " 1", 1, false},
    Shape{"text_1_space", R"("1 ")", "1 ", 1, false},
    Shape{"text_01", R"("01")", "01", 1, true},
    Shape{"text_plus_1", R"("+1")", "+1", 1, true},
    Shape{"list", "[1]", nullptr, 0, false},
    Shape{"object", R"({"z":1})", nullptr, 0, false},
    Shape{"number_negative", "-1", "-1", -1, true},
    Shape{"text_negative", R"("-5")", "-5", -5, true},
    // 2^64 + 1: past every integer type, and 1 if it wrapped.
    Shape{"number_huge", "18446744073709551617", "18446744073709551616", kInt64Max, false},
    Shape{"text_huge", R"("18446744073709551617")", "18446744073709551617", kInt64Max, false},
    // 2^32 + 1: an integer the platform may send, and 1 in 32 bits.
    Shape{"number_2_pow_32_plus_1", "4294967297", "4294967297", 4294967297, true},
    Shape{"markup", R"("<b>1</b>")", "<b>1</b>", 0, false},
    // The platform's own codes: a refusal's code, nothing left to pay, the
    // client's transport-failure code, the payment app's statuses.
    Shape{"number_2", "2", "2", 2, true},
    Shape{"number_11", "11", "11", 11, true},
    Shape{"text_11", R"("11")", "11", 11, true},
    Shape{"number_501", "501", "501", 501, true},
    Shape{"text_9000", R"("9000")", "9000", 9000, true},
    Shape{"number_9000", "9000", "9000", 9000, true},
    Shape{"text_6001", R"("6001")", "6001", 6001, true},
    Shape{"text_4000", R"("4000")", "4000", 4000, true},
};

// A JSON object text holding `key` in the given shape, then `rest` (further
// members, without braces).
inline std::string withField(std::string_view key, const Shape& shape, std::string_view rest = {}) {
  std::string out = "{";
  if (shape.json) {
    out.append("\"").append(key).append("\":").append(shape.json);
    if (!rest.empty()) out += ",";
  }
  out.append(rest).append("}");
  return out;
}

// ---------------------------------------------------------------------------
// The replies

// Which rule ends a reply that is not a success:
//  - Charge, Order, AppResult (money moves on them): a refusal only in the
//    platform's refusal forms, a value that reads cleanly; anything else is
//    the unknown outcome.
//  - Poll: only a confirmation acts; anything else leaves the payment
//    pending, and a poll that ends unconfirmed is the unknown outcome.
//  - Screen: the reply's own failure path, which never says "unknown", and
//    shows nothing it did not check (`shownText`, `readsAsAmount`).
enum class Rule {
  Charge,     // takes coins or the voucher balance when the platform receives it
  Order,      // makes the order that a pay page or the payment app then pays
  AppResult,  // the payment app's return: the outcome of a payment made there
  Poll,       // asks whether a web payment arrived
  Screen,     // no money moves: pay ways, vouchers, balances, the account screens
};

enum class Reading { AsInteger, Equals, IsText, Any };

// For a charge, an order or a payment result: Success (paid, nothing left to
// pay, or the order taken), Refusal (the platform's refusal, or the player's
// cancel), Unknown (the client cannot tell). For other replies: Success, or
// their failure path: Refusal when it does something (a failure callback, a
// message, a failure exit), NoCallback when nothing happens at all.
enum class Outcome { Success, Refusal, Unknown, NoCallback };

struct Reply {
  std::string_view name;  // usable in a test's name
  std::string_view path;
  std::string_view readBy;
  Rule rule;
  std::string_view field;    // the field that decides; empty: none does
  Reading reading;
  std::string_view success;  // the text, or the integer's text, that means success
  // On a refusal (or the failure path): the reply key whose text is the
  // message (shown only as `shownText` allows), the fixed message given to
  // the caller instead, and the code: fixed, "=" for the deciding field's own
  // text as the reply carries it, empty for none.
  std::string_view messageKey;
  std::string_view message;
  std::string_view code;
  Outcome otherwise;  // a Screen or Poll reply that is not a success
  // A Screen reply with no reply at all, and with bytes that decode to no
  // object; the fixed text and code a transport failure gives.
  Outcome noReply;
  Outcome undecodable;
  std::string_view transportMessage;
  std::string_view transportCode;
  std::string_view fields;  // every field read, and what it decides
};

// Where the protocol leaves a reading open, the choice made; none tells a
// charged order as a refusal:
//  - true and false have no digits: not a success; and since they do not
//    read cleanly, not a refusal either (the unknown outcome on a charge).
//  - White space before the digits is read past (" 1" is 1: of the two
//    readings, the one that sees the success); whatever follows the leading
//    digits is not read ("1 ", "1.0", 1.5 read 1).
//  - A number's text is that of its value, so 1.0 equals "1"; digits past the
//    64-bit range hold at its bound and do not read cleanly.
//  - "z is 11" on an order is read as integer: 11 however spelled is nothing
//    left to pay, never a refusal.
//  - The poll's and the pay ways' "is the string 1" is read as "equals": a
//    number 1 is the platform's 1, as the payment API reads a numeric flag by
//    its decimal text. The account calls keep "is the text": they name a
//    number as no success.
//  - The sub-account list is read as the account calls say ("is the text");
//    adding one, which only its screen describes, as "equals".
//  - An order whose success carries no usable address or order string (not a
//    non-empty text) is refused with nothing opened: nothing was paid yet.
//  - The payment app's outcomes are 9000 (paid), 6001 (cancelled) and 4000
//    (failed), each as its text. Any other status, clean or not ("8000"
//    processing, "6004" not known, "6002" a network error, one never seen),
//    says nothing of the money: the unknown outcome, whose poll decides.
//  - A charge or an order whose request got no readable reply is a refusal
//    only when the platform never received it; once sent, the client cannot
//    tell (coins may be taken, an order may need nothing more), and a reply
//    that decodes to no object, the official WeChat order's included, is
//    unknown too (see `expectWithout`).
//  - The login, the real-name form and the role report fail on a reply that
//    does not decode as on a lost connection (the transport failure's text,
//    and code where the call takes one), so no form is left waiting.
//  - A voucher's amounts and the pay ways' balances are shown or reckoned
//    with only when they read as amounts.

// The order rule, which the three orders' "z" or "code" follow.
inline constexpr std::string_view kOrderRule =
    "As integer 1 is the order taken; as integer 11 is nothing left to pay (the notice "
    "says 支付成功 and closing it is a success); another clean integer is a refusal: toast of "
    "the message, the pay button back, failure(无法通知服务器, 3); anything else is the unknown "
    "outcome with its notice, the button held.";

inline constexpr std::array kReplies{
    Reply{"web_pay_order", "H5pay/pay", "pay centre: WeChat and Alipay through the platform's pay page",
          Rule::Order, "z", Reading::AsInteger, "1", "b", "无法通知服务器", "3",
          Outcome::Refusal, Outcome::Refusal, Outcome::Unknown, "服务器错误", "3",
          "z: the order rule. c: the pay page's address, opened only when a non-empty text. "
          "b: the refusal's message."},
    Reply{"alipay_app_order", "Alipayapp/apppayios, Alipayappother/apppayios",
          "pay centre: the payment app", Rule::Order, "z", Reading::AsInteger, "1", "b",
          "无法通知服务器", "3", Outcome::Refusal, Outcome::Refusal, Outcome::Unknown, "服务器错误", "3",
          "z: the order rule. c: the signed order string, handed to the payment app only when "
          "a non-empty text. b: the refusal's message."},
    Reply{"wechat_pay_order", "wxh5/h5pay, Wxh5other/h5pay", "pay centre: official WeChat pay page",
          Rule::Order, "code", Reading::AsInteger, "1", "msg", "无法通知服务器", "3",
          Outcome::Refusal, Outcome::Refusal, Outcome::Unknown, "服务器错误", "3",
          "code: the order rule. data: the pay page's address, opened only when a non-empty "
          "text. msg: the refusal's message."},
    Reply{"coin_charge", "Ttbpaynew/ttbnew", "pay centre: platform coins", Rule::Charge, "z",
          Reading::AsInteger, "1", "c", "", "=", Outcome::Refusal, Outcome::Refusal, Outcome::Unknown,
          "服务器错误", "501",
          "z: as integer 1 is paid: success(c, amount), the centre closes; another clean integer is "
          "the refusal: toast of c, failure(c, z as carried, amount), the button back; anything "
          "else is the unknown outcome. c: the platform's message. b: its order id."},
    Reply{"voucher_balance_charge", "Ttbpaynew/djqpay", "pay centre: voucher balance", Rule::Charge, "z",
          Reading::AsInteger, "1", "c", "", "=", Outcome::Refusal, Outcome::Refusal, Outcome::Unknown,
          "服务器错误", "501", "z, c, b: as for the coin charge."},
    Reply{"result_poll", "Pay/getUserSuccess", "pay centre: the web payment's notice", Rule::Poll, "z",
          Reading::Equals, "1", "", "", "", Outcome::NoCallback, Outcome::NoCallback,
          Outcome::NoCallback, "", "",
          "z: equals 1 confirms: the notice turns to 支付成功 and the poll stops; anything else "
          "changes nothing, and a poll that ends unconfirmed leaves the unknown outcome."},
    Reply{"app_pay_result", "the payment app's return (scheme OrvikAliPayScheme<game id>, host safepay)",
          "app-pay bridge", Rule::AppResult, "resultStatus", Reading::Equals, "9000", "", "", "1",
          Outcome::Refusal, Outcome::Unknown, Outcome::Unknown, "", "",
          "resultStatus: equals 9000 is 充值成功; equals 6001 is the player's cancel (取消充值); "
          "equals 4000 is 充值失败 with 4000 as the error's code; anything else is the unknown "
          "outcome, the poll deciding. Closing the notice on a cancel or failure: failure(status, 1). "
          "memo: kept with the error, never shown."},
    Reply{"pay_ways", "pay/getPayWayios", "pay centre: its ways, balances and discount", Rule::Screen,
          "code", Reading::Equals, "1", "msg", "", "", Outcome::Refusal, Outcome::Refusal,
          Outcome::Refusal, "", "",
          "code: equals 1 shows the ways; otherwise a toast of msg, way 2 selected, the screen open. "
          "data: an array, else toast 数据格式错误; data[].z compared as texts with 1 2 3 4 5 6 31 32 "
          "(others skipped; the first entry's code selects the way). ttb: the coin balance, shown "
          "only when it reads as an amount. djq: the voucher balance, read as a float, shown only "
          "when it reads as an amount; null: the reply is not used and the screen not left held. "
          "discount: read as a float, 0 reads as 1.0."},
    Reply{"vouchers", "pay/getcoupons", "pay centre: voucher chooser", Rule::Screen, "code",
          Reading::AsInteger, "1", "", "", "", Outcome::NoCallback, Outcome::NoCallback,
          Outcome::NoCallback, "", "",
          "code: as integer 1 lists data, one voucher per entry in order; otherwise an empty list "
          "and nothing shown. cid: its text is sent with the payment. av: equals 1 enables the "
          "choose button. gid: as integer not 0 reads 专用券, else 通用券. pay_money, coupon_money: "
          "shown and deducted, so only when they read as amounts. gamename, coupon_name, av_time: "
          "shown as texts."},
    Reply{"login", "login/dologin", "login view (and the automatic login)", Rule::Screen, "z",
          Reading::IsText, "1", "x", "", "=", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal,
          "无法连接服务器", "501",
          "z: is the text 1 logs in and saves the account; otherwise toast of x, the login form, "
          "failure(x, z). b, c: account name and password, saved. d, e: sign and login time. sid. "
          "rz: equals 1 asks for real-name verification first. frz: the flag reading; true hides "
          "the refusal of verification. nrz: as integer 2 puts the player under the play-time "
          "limit. lmit: the end of the allowed play time. isck: stored."},
    Reply{"register", "login/register", "registration view", Rule::Screen, "z", Reading::IsText, "1",
          "d", "", "-8", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法链接服务器", "-8",
          "z: is the text 1 registers and logs in with b and c; otherwise toast of d, the form "
          "again, failure(d, -8). b, c: the new account's name and password."},
    Reply{"phone_register", "login/phoneRegister", "registration view, by phone", Rule::Screen, "z",
          Reading::IsText, "1", "d", "", "-8", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal,
          "无法链接服务器", "-8", "z, b, c, d: as for the registration."},
    Reply{"sms_code", "login/yzm", "registration view, get-code button", Rule::Screen, "z",
          Reading::IsText, "1", "d", "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal,
          "无法链接服务器", "",
          "z: is the text 1 shows d and counts down; otherwise toast of d and the button back."},
    Reply{"real_name", "login/idcheck", "real-name form", Rule::Screen, "z", Reading::IsText, "1", "b",
          "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器", "",
          "z: is the text 1 shows b and hands frz, nrz, lmit on; otherwise toast of b, the form "
          "stays. frz: the flag reading. nrz: as integer 2 is the play-time limit."},
    Reply{"notice", "Sdkmsg/indexios", "login follow-up: the notice", Rule::Screen, "code",
          Reading::IsText, "1", "", "获取失败", "=", Outcome::Refusal, Outcome::Refusal,
          Outcome::Refusal, "无法链接服务器", "501",
          "code: is the text 1 takes the notice; otherwise nothing shown and the sequence goes on. "
          "data.status: equals 1 shows it at every login. data.content: the text shown; not a "
          "text (null included) skips the notice. data.id: stored as the notice seen."},
    Reply{"sub_accounts", "login/iosxiaohao", "sub-account screen: its list", Rule::Screen, "code",
          Reading::IsText, "1", "", "", "", Outcome::NoCallback, Outcome::NoCallback,
          Outcome::NoCallback, "", "",
          "code: is the text 1 lists data, one sub-account per entry; otherwise nothing. nickname: "
          "shown. username, sign (its first character dropped), login_time: reported to the game "
          "as the login."},
    Reply{"add_sub_account", "login/iosaddxiaohao", "sub-account screen: adding one", Rule::Screen,
          "code", Reading::Equals, "1", "msg", "", "", Outcome::Refusal, Outcome::NoCallback,
          Outcome::Refusal, "", "",
          "code: equals 1 replaces the list with data; otherwise toast 小号 with msg, the list kept."},
    Reply{"speed_overlay", "pay/getjiasu", "login screen", Rule::Screen, "b", Reading::AsInteger, "1",
          "", "", "", Outcome::NoCallback, Outcome::NoCallback, Outcome::NoCallback, "", "",
          "b: as integer 1 shows the speed overlay's button; anything else changes nothing."},
    Reply{"role_upload", "User/setRole", "facade: the role report", Rule::Screen, "code",
          Reading::AsInteger, "1", "", "信息错误", "", Outcome::Refusal, Outcome::Refusal,
          Outcome::Refusal, "无法链接服务器", "",
          "code: as integer 1 reports 1; otherwise failure(信息错误), reported as 0."},
    Reply{"logout", "login/logout", "facade: logout", Rule::Screen, "", Reading::Any, "", "", "", "",
          Outcome::Success, Outcome::NoCallback, Outcome::Success, "", "",
          "Any reply: the account name cleared and the toast 退出成功."},
    // The payment API's queries; no screen calls them.
    Reply{"coin_balance", "Ttbpay/getTTB", "payment API", Rule::Screen, "z", Reading::Equals, "1", "c",
          "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器", "",
          "z: equals 1 gives b, the balance; otherwise failure(c)."},
    Reply{"voucher_balance", "Ttbpay/getDJQ", "payment API", Rule::Screen, "z", Reading::Equals, "1",
          "c", "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器", "",
          "z: equals 1 gives b, the balance; otherwise failure(c)."},
    Reply{"service_contacts", "Service/getkefu", "payment API", Rule::Screen, "code", Reading::Equals,
          "1", "msg", "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器",
          "", "code: equals 1 gives data (b QQ, z telephone, c rate, d, e); otherwise failure(msg)."},
    Reply{"order_records", "pay/payRecords", "payment API", Rule::Screen, "code", Reading::Equals, "1",
          "msg", "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器", "",
          "code: equals 1 gives the records of data; otherwise failure(msg)."},
    Reply{"game_details", "d", "payment API", Rule::Screen, "code", Reading::Equals, "1", "msg", "", "",
          Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器", "",
          "code: equals 1 gives data unchanged; otherwise failure(msg)."},
    Reply{"pay_way_code_2", "pay/getPayWayios", "payment API", Rule::Screen, "code", Reading::Equals,
          "1", "msg", "", "", Outcome::Refusal, Outcome::Refusal, Outcome::Refusal, "无法连接服务器",
          "", "code: equals 1, then the d of the first data entry whose z as integer is 2, none "
          "calls nothing; otherwise failure(msg)."},
};

// nullptr for a name that is not in the table.
inline const Reply* reply(std::string_view name) {
  for (const auto& r : kReplies)
    if (r.name == name) return &r;
  return nullptr;
}

struct Expected {
  Outcome outcome;
  std::string_view why;
  std::optional<std::string> code;  // the code given to the caller; none when the call gives none
};

inline bool readsAsSuccess(const Reply& r, Field v) {
  switch (r.reading) {
    case Reading::AsInteger: return asInteger(v) == asIntegerText(r.success);
    case Reading::Equals: return equals(v, r.success);
    case Reading::IsText: return isText(v, r.success);
    case Reading::Any: return true;
  }
  return false;
}

inline std::optional<std::string> codeOf(const Reply& r, Field v) {
  if (r.code == "=") return textOf(v);
  if (r.code.empty()) return std::nullopt;
  return std::string(r.code);
}

// What the client must do with a reply whose deciding field `v` has a shape.
inline Expected expect(const Reply& r, Field v) {
  if (readsAsSuccess(r, v)) return {Outcome::Success, "the platform's success", std::nullopt};
  switch (r.rule) {
    case Rule::Order:
      if (asInteger(v) == 11) return {Outcome::Success, "nothing left to pay", std::nullopt};
      [[fallthrough]];
    case Rule::Charge:
      if (readsCleanly(v)) return {Outcome::Refusal, "the platform's refusal", codeOf(r, v)};
      return {Outcome::Unknown, "a reply the client cannot read", std::nullopt};
    case Rule::AppResult:
      if (equals(v, "6001")) return {Outcome::Refusal, "the player's cancel: 取消充值", codeOf(r, v)};
      if (equals(v, "4000")) return {Outcome::Refusal, "the payment's failure: 充值失败", codeOf(r, v)};
      return {Outcome::Unknown, "no outcome of the app's: the poll decides", std::nullopt};
    case Rule::Poll:
      return {Outcome::NoCallback, "not confirmed: the poll goes on", std::nullopt};
    case Rule::Screen:
      return {r.otherwise, "the failure path", r.otherwise == Outcome::Refusal ? codeOf(r, v) : std::nullopt};
  }
  return {Outcome::Unknown, "", std::nullopt};
}

inline Expected expect(const Reply& r, const Shape& s) {
  rapidjson::Document d;
  d.Parse(withField("f", s).c_str());
  return expect(r, fieldOf(d, "f"));
}

// A request that brought no readable reply.
enum class Delivery {
  NotSent,      // the platform never received it (connection refused)
  LostReply,    // sent, then nothing (time-out, reset, an empty reply)
  Undecodable,  // bytes that decode to no object
};

// Charges and orders: a request the platform never received charged nothing
// and is the transport failure's refusal; after it was sent the client cannot
// tell (coins may be taken, an order may have needed nothing more), so it is
// the unknown outcome, as is a reply it cannot decode. Other replies follow
// their own failure path.
inline Expected expectWithout(const Reply& r, Delivery d) {
  const auto code = r.transportCode.empty() ? std::nullopt : std::optional<std::string>(r.transportCode);
  switch (r.rule) {
    case Rule::Charge:
    case Rule::Order:
      if (d == Delivery::NotSent) return {Outcome::Refusal, "never sent", code};
      return {Outcome::Unknown, "sent, outcome not known", std::nullopt};
    case Rule::AppResult:
      return {Outcome::Unknown, "no result the client can read", std::nullopt};
    case Rule::Poll:
      return {Outcome::NoCallback, "the poll goes on", std::nullopt};
    case Rule::Screen:
      if (d == Delivery::Undecodable)
        return {r.undecodable, "no object", r.undecodable == Outcome::Refusal ? code : std::nullopt};
      return {r.noReply, "the transport failure", r.noReply == Outcome::Refusal ? code : std::nullopt};
  }
  return {Outcome::Unknown, "", std::nullopt};
}

// ---------------------------------------------------------------------------
// The channel road: the pay centre's outcome for one order, as the channel
// adapter's recharge result, and what the game then hears. The aggregation
// class gives the game 0 as success and -400 or -401 as failure; any other
// value reaches nobody. So the unknown outcome takes a value outside those
// three (the adapter's choice) and the game hears nothing rather than a
// failure; a recharge result without a value reads 0, a success, so it must
// carry one. A restart under the result notice tells the observers what the
// notice knows, by this same mapping.

inline bool rechargeResultAllowed(Outcome o, std::int64_t result) {
  const bool told = result == 0 || result == -400 || result == -401;
  switch (o) {
    case Outcome::Success: return result == 0;
    case Outcome::Refusal: return result == -400 || result == -401;  // refused or cancelled
    case Outcome::Unknown: return !told;
    case Outcome::NoCallback: return false;
  }
  return false;
}

// The "error" of "SDK_CALLBACK_PAY" for a recharge result (0 paid, 1 not
// paid); none when nothing is posted.
inline std::optional<int> gameHears(std::int64_t rechargeResult) {
  if (rechargeResult == 0) return 0;
  if (rechargeResult == -400 || rechargeResult == -401) return 1;
  return std::nullopt;
}

}  // namespace platform_reply_oracle
