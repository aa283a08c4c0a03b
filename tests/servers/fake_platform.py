#!/usr/bin/env python3
"""The publisher's services and the game-box platform as the SDK tests see
them, on 127.0.0.1 only. Standard library only.

    fake_platform.py [--cert PEM --key PEM] [--key-file codec_key.txt]

Prints the port it listens on as the first line of standard output, then one
JSON line per request (as /__log returns them). Routes and the control API
are listed in tests/servers/README.md. Stopped with SIGTERM.
"""
import argparse
import base64
import gzip
import hashlib
import http.server
import itertools
import json
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse
import zlib
from decimal import ROUND_CEILING, ROUND_DOWN, Decimal
from html import escape as html_escape

HERE = os.path.dirname(os.path.abspath(__file__))


class Codec:
    """The game-box body codec, written apart from the runtime's own: JSON,
    Base64 (64-character lines with CR LF in requests, one line in replies),
    each UTF-16 unit shifted by the key table and written in decimal between
    "x" and "y", then gzip."""

    INT_MAX = 2 ** 31 - 1

    def __init__(self, key):
        if len(key) != 64:
            raise ValueError("the key table needs 64 entries")
        self.key = [ord(c) for c in key]

    @staticmethod
    def _units(text):
        raw = text.encode("utf-16-le", "surrogatepass")
        return [int.from_bytes(raw[i:i + 2], "little") for i in range(0, len(raw), 2)]

    def numbers_text(self, b64_text):
        """The "x…y" text of a Base64 text."""
        codes = self._units(b64_text)
        return "x" + "_".join(str(c + self.key[i % 64]) for i, c in enumerate(codes)) + "y"

    def encode(self, value, lines=False):
        raw = json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
        text = base64.b64encode(raw).decode("ascii")
        if lines:
            text = "\r\n".join(text[i:i + 64] for i in range(0, len(text), 64))
        return gzip.compress(self.numbers_text(text).encode("utf-8"))

    @classmethod
    def _component(cls, part):
        """A component's leading integer: blanks, one sign, ASCII digits;
        none gives 0; past 32 bits it stays at the limit."""
        at = 0
        while at < len(part) and part[at] in " \t\n\r\v\f":
            at += 1
        sign = 1
        if at < len(part) and part[at] in "+-":
            sign = -1 if part[at] == "-" else 1
            at += 1
        n = 0
        while at < len(part) and part[at] in "0123456789":
            n = min(n * 10 + ord(part[at]) - 48, cls.INT_MAX + 1)
            at += 1
        return max(-cls.INT_MAX - 1, min(cls.INT_MAX, sign * n))

    def unshift(self, body):
        """The Base64 text inside a body (line breaks kept), or None."""
        try:
            inflater = zlib.decompressobj(47)  # gzip or zlib, told by the header
            raw = inflater.decompress(body) if body else b""
            if body and not inflater.eof:
                return None
            text = raw.decode("utf-8")
        except Exception:
            return None
        units = self._units(text)
        if len(units) < 2:
            return None
        # Python strings hold lone surrogates, so a text split into UTF-16
        # units keeps the wire's positions.
        parts = "".join(chr(u) for u in units[1:-1]).split("_")
        return "".join(chr((self._component(p) - self.key[i % 64]) & 0xFFFF) for i, p in enumerate(parts))

    def decode(self, body, allow_lines=True):
        """The JSON object or array of a body, or None. Requests may carry
        line breaks in their Base64; a reply (allow_lines False) may not."""
        b64 = self.unshift(body)
        if b64 is None:
            return None
        if allow_lines:
            b64 = b64.replace("\r\n", "")
        if any(c not in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=" for c in b64):
            return None
        try:
            value = json.loads(base64.b64decode(b64, validate=True).decode("utf-8"))
        except Exception:
            return None
        return value if isinstance(value, (dict, list)) else None


class State:
    def __init__(self, codec):
        self.codec = codec
        self.lock = threading.Lock()
        self.scripts = {}  # path -> list of replies
        self.unplayed_replaced = []  # replies a new script replaced before they played
        self.log = []
        self.product_key = PUBLISHER_TEST_KEY
        self.charges = 0
        self.accounts = Accounts()
        self.accounts.seed_defaults()


# --- The publisher's services (statistics, test charge, IP check) ----------
#
# Kept apart from the game-box routes. Statistics reports (/v2/<name>) carry
# a JSON body without a Content-Type: it is decoded here with json. The test
# charge (/charge/Datasdk/appid/<code>) is "cbi=..&fee=..&uid=..&sign=.."
# with the values as they are: "sign" (after the last "&sign=") must be the
# MD5 of the raw text before it followed by the product key; the fields are
# read from the right, so a pass-through may hold "&" and "=". The log
# entry says whether the sign verified ("signOk").

PUBLISHER_TEST_KEY = "5f2b8c1e9a7d4036b1e8c2f49d0a6e73"


def publisher_record(state, path, body, entry):
    if path.startswith("/v2/"):
        try:
            entry["params"] = json.loads(body.decode("utf-8"))
        except Exception:
            entry["params"] = None
    elif path.startswith("/charge/Datasdk/appid/"):
        text = body.decode("utf-8", "replace")
        signed, _, sign = text.rpartition("&sign=")
        rest, _, uid = signed.rpartition("&uid=")
        cbi, _, fee = rest.rpartition("&fee=")
        entry["params"] = {"cbi": cbi[len("cbi="):] if cbi.startswith("cbi=") else None,
                           "fee": fee, "uid": uid, "sign": sign}
        digest = hashlib.md5((signed + state.product_key).encode("utf-8")).hexdigest()
        entry["signOk"] = bool(signed) and sign == digest


def publisher_reply(handler, state, path):
    """The default answers of the publisher's routes; False for other paths."""
    if path.startswith("/v2/"):
        handler._send(200, b'{"code":0}')
        return True
    if path.startswith("/charge/Datasdk/appid/"):
        with state.lock:
            state.charges += 1
            number = state.charges
        if getattr(handler, "_entry", {}).get("signOk"):
            reply = {"errno": "0", "transactionId": "T%d" % number}
        else:
            reply = {"errno": "1", "error": "sign"}
        handler._send(200, json.dumps(reply).encode("utf-8"))
        return True
    if path.startswith("/init/"):
        handler._send(200, b'{"ip": "10.0.0.1", "check": "0", "chat": "0"}')
        return True
    return False


# --- The game-box platform's account routes ---------------------------------
#
# The default answers of the account calls, from an in-memory table of
# accounts; a scripted reply of the same path comes first. Replies use the
# transports' encodings: the codec for the encoded POSTs, gzip of JSON for
# the sub-account routes, plain JSON for the notice. A test seeds or reads
# the table with POST/GET /__accounts.

ACCOUNT_CODEC_PATHS = ("login/dologin", "login/register", "login/phoneRegister", "login/yzm",
                       "login/idcheck", "login/logout", "User/setRole", "login/setTime", "pay/getjiasu")
ACCOUNT_GZIP_PATHS = ("login/iosxiaohao", "login/iosaddxiaohao")
ACCOUNT_JSON_PATHS = ("Sdkmsg/indexios",)
# The parameter that names the account of a request, for per-account delays.
ACCOUNT_KEYS = {"login/dologin": "z", "login/idcheck": "i", "login/logout": "z", "Sdkmsg/indexios": "z",
                "login/iosxiaohao": "z", "login/iosaddxiaohao": "z", "User/setRole": "z", "login/setTime": "n"}
SMS_CODE = "123456"  # every SMS code the fake sends
ID_WEIGHTS = (7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2)
ID_CHECKS = "10X98765432"


class Accounts:
    """Accounts by name: password, real-name state, sub-accounts, role and
    online-time reports. A new account has one sub-account and needs no real
    name ("rz" "0") unless seeded otherwise."""

    def __init__(self):
        self.table = {}
        self.sms = {}  # phone -> code sent
        self.notice = {"id": 1, "status": "0", "content": "欢迎来到游戏"}
        self.counter = 0
        self.delays = {}  # path -> seconds, or {account: seconds}

    def delay(self, path, p):
        """Seconds before the answer of `path` for these parameters is sent."""
        rule = self.delays.get(path)
        if isinstance(rule, dict):
            account = p.get(ACCOUNT_KEYS.get(path, "z"))
            return float(rule.get(account if isinstance(account, str) else "", 0))
        return float(rule or 0)

    def _stamp(self):
        self.counter += 1
        return str(int(time.time()) + self.counter)

    def add(self, name, password, **fields):
        account = {"name": name, "password": password, "rz": "0", "frz": "0", "nrz": "0",
                   "lmit": "0", "isck": "0", "realName": None, "subs": [], "role": None, "times": 0}
        account.update(fields)
        if not account["subs"]:
            account["subs"] = [self.sub(name, "小号1")]
        self.table[name] = account
        return account

    def seed_defaults(self):
        """The platform a server starts with, so that the login road runs
        without scripted replies: an account that must give its real name
        (and stays under the play-time limit when the number is a minor's),
        one already limited, one with the most sub-accounts, and a notice
        shown at every login."""
        self.add("boxplayer", "abc123", rz="1", frz="1", checkFrz="1",
                 subs=[self.sub("boxplayer", n) for n in ("小号1", "小号2", "小号3")])
        self.add("boxminor", "abc123", isck="1", frz="1", nrz="2",
                 lmit=str(int(time.time() * 1000) + 3600 * 1000),
                 subs=[self.sub("boxminor", n) for n in ("小号1", "小号2")])
        self.add("boxfull", "abc123", subs=[self.sub("boxfull", "小号%d" % i) for i in range(1, 11)])
        self.notice = {"id": 7, "status": "1", "content": "欢迎来到游戏，祝您游戏愉快"}

    def sub(self, name, nickname):
        stamp = self._stamp()
        username = "%s_%d" % (name, self.counter)
        sign = hashlib.md5((username + stamp).encode("utf-8")).hexdigest()
        return {"nickname": nickname, "username": username, "sign": "s" + sign, "login_time": stamp}

    def public(self):
        return {name: dict(a) for name, a in self.table.items()}

    @staticmethod
    def id_valid(number):
        if len(number) != 18 or not number[:17].isdigit():
            return False
        total = sum(int(number[i]) * ID_WEIGHTS[i] for i in range(17))
        return number[17].upper() == ID_CHECKS[total % 11]

    @staticmethod
    def id_minor(number):
        """Under 18 by the birth date inside the number."""
        try:
            born = time.strptime(number[6:14], "%Y%m%d")
        except ValueError:
            return False
        now = time.localtime()
        age = now.tm_year - born.tm_year - ((now.tm_mon, now.tm_mday) < (born.tm_mon, born.tm_mday))
        return age < 18

    def answer(self, path, p):
        """The reply body of an account path for the decoded parameters."""
        text = lambda key: p.get(key) if isinstance(p.get(key), str) else ("" if p.get(key) is None else str(p.get(key)))
        if path == "login/register":
            name, password = text("z"), text("b")
            if len(name) < 6 or not password:
                return {"z": "0", "d": "用户名或密码格式错误"}
            if name in self.table:
                return {"z": "0", "d": "用户名已存在"}
            self.add(name, password)
            return {"z": "1", "b": name, "c": password, "d": "注册成功"}
        if path == "login/yzm":
            phone = text("b")
            if len(phone) != 11 or not phone.isdigit():
                return {"z": "0", "d": "手机号码错误"}
            self.sms[phone] = SMS_CODE
            return {"z": "1", "d": "验证码已发送"}
        if path == "login/phoneRegister":
            phone, code, password = text("z"), text("i"), text("b")
            if self.sms.get(phone) is None or self.sms.get(phone) != code:
                return {"z": "0", "d": "验证码错误"}
            if phone in self.table:
                return {"z": "0", "d": "手机号已注册"}
            del self.sms[phone]
            self.add(phone, password)
            return {"z": "1", "b": phone, "c": password, "d": "注册成功"}
        if path == "login/dologin":
            account = self.table.get(text("z"))
            if account is None or account["password"] != text("b"):
                return {"z": "0", "x": "用户名或密码错误"}
            stamp = self._stamp()
            sign = hashlib.md5((account["name"] + stamp).encode("utf-8")).hexdigest()
            account["sid"] = "sid" + stamp  # the session of its latest login
            return {"z": "1", "b": account["name"], "c": account["password"], "d": sign, "e": stamp,
                    "x": "登录成功", "sid": account["sid"], "rz": account["rz"], "ic": "0",
                    "isck": account["isck"], "frz": account["frz"], "nrz": account["nrz"],
                    "lmit": account["lmit"]}
        if path == "login/idcheck":
            account = self.table.get(text("i"))
            if account is None:
                return {"z": "0", "b": "用户不存在"}
            if not text("r"):
                return {"z": "0", "b": "请填写真实姓名"}
            if not self.id_valid(text("id")):
                return {"z": "0", "b": "身份证号码错误"}
            minor = self.id_minor(text("id"))
            account.update({"realName": text("r"), "rz": "0", "isck": "1", "frz": account.get("checkFrz", "0"),
                            "nrz": "2" if minor else "1",
                            "lmit": str(int(time.time() * 1000) + 3600 * 1000) if minor else "0"})
            return {"z": "1", "b": "认证成功", "frz": account["frz"], "nrz": account["nrz"],
                    "lmit": account["lmit"]}
        if path == "login/logout":
            return {"z": "1", "b": "退出成功"}
        if path == "pay/getjiasu":
            return {"b": "0"}  # the speed overlay stays hidden unless a test scripts "1"
        if path == "User/setRole":
            account = self.table.get(text("z"))
            if account is None:
                return {"code": "0", "msg": "信息错误"}
            account["role"] = {k: p.get(k) for k in ("b", "c", "d", "e", "f", "x", "h", "i", "xh")}
            return {"code": "1", "msg": "ok"}
        if path == "login/setTime":
            account = self.table.get(text("n"))
            if account is not None:
                account["times"] += 1
            return {"z": "1" if account is not None else "0"}
        if path == "Sdkmsg/indexios":
            if self.notice is None:
                return {"code": "0", "msg": "暂无公告"}
            return {"code": "1", "msg": "ok", "data": dict(self.notice)}
        if path == "login/iosxiaohao":
            account = self.table.get(text("z"))
            if account is None:
                return {"code": "0", "msg": "用户不存在", "data": []}
            return {"code": "1", "msg": "", "data": list(account["subs"])}
        if path == "login/iosaddxiaohao":
            account = self.table.get(text("z"))
            nickname = text("x")
            if account is None:
                return {"code": "0", "msg": "用户不存在"}
            if not nickname or len(nickname) > 8:
                return {"code": "0", "msg": "名称不合法"}
            if len(account["subs"]) >= 10:
                return {"code": "0", "msg": "数量已达上限"}
            account["subs"].append(self.sub(account["name"], nickname))
            return {"code": "1", "msg": "", "data": list(account["subs"])}
        return None


def account_reply(handler, state, path):
    """The default answer of an account route; False for other paths."""
    prefix = "/sdkapicoupon/"
    if not path.startswith(prefix):
        return False
    name = path[len(prefix):]
    if name in ACCOUNT_CODEC_PATHS:
        encoding = "codec"
    elif name in ACCOUNT_GZIP_PATHS:
        encoding = "gzip"
    elif name in ACCOUNT_JSON_PATHS:
        encoding = "json"
    else:
        return False
    params = getattr(handler, "_entry", {}).get("params")
    params = params if isinstance(params, dict) else {}
    with state.lock:
        body = state.accounts.answer(name, params)
        delay = state.accounts.delay(name, params)
    reply = {"body": body, "encoding": encoding}
    if delay:
        # Answered (the account changed) at once, sent later: a slow network.
        reply.update(mode="delay", seconds=delay)
    handler._play(reply)
    return True


def accounts_control(handler, state, path, body):
    """POST /__accounts {"accounts": [{"name", "password", ...fields}],
    "notice": {...} or null, "delays": {path: seconds or {account: seconds}},
    "reset": true}; GET /__accounts: the table."""
    if path != "/__accounts":
        return False
    if handler.command == "POST":
        try:
            spec = json.loads(body or b"{}")
            with state.lock:
                if spec.get("reset"):
                    state.accounts = Accounts()
                for account in spec.get("accounts", []):
                    fields = dict(account)
                    name, password = fields.pop("name"), fields.pop("password")
                    state.accounts.add(name, password, **fields)
                if "notice" in spec:
                    state.accounts.notice = spec["notice"]
                if "delays" in spec:
                    state.accounts.delays = dict(spec["delays"])
        except Exception as error:
            handler._send(400, json.dumps({"error": str(error)}).encode())
            return True
        handler._send(200, b"{}")
        return True
    with state.lock:
        table = state.accounts.public()
    handler._send(200, json.dumps(table, ensure_ascii=False).encode("utf-8"))
    return True


# --- The game-box platform's payment routes ---------------------------------
#
# Default answers of the payment and query calls, with orders and balances
# kept per user (the account name the request carries). POST /__pay sets the
# flag variants: {"flags": "text" or "number"} (how "z"/"code" go out),
# {"code11": true} (every payment answers 11, nothing left to pay),
# {"nullDjq": true} (the pay ways carry "djq" null), {"ways": [codes]},
# {"discount": text}, {"coupons": [records]}, {"users": {name: {"ptb": n,
# "djq": n}}}, {"confirmAt": n} (the result poll "Pay/getUserSuccess"
# answers "z" 1 from its n-th request on; 0, the default, never),
# {"delays": {path: seconds}} (the path's default answer, made and charged
# at once, is sent that much later), {"replace": {path: {key: value}}} and
# {"drop": {path: [keys]}} (the path's default answer, its order taken and
# charged as usual, goes out with those members replaced or left out: a
# reply lacking what the client needs), {"reset": true}; GET /__pay returns
# the orders per user, GET /__polls every poll in order ({"poll": n, "z":
# the account, "paid": bool, "time"}).
#
# Orders are priced here, as the platform does, never taken from the client:
# the amount "p" less the voucher "cid" it issued (cut at two places, not
# below 0), times the discount it announces (a text that is no number above
# 0 and at most 1 keeps the full price), cut at two places; the voucher
# balance pays the amount less the voucher, without discount; coins are
# ⌈yuan × 10⌉ of that price. A coin order carries only coin amounts, so its
# amount is any two-place amount whose coins are "p" (6.01 .. 6.10 for 61)
# and its "b" must be the coins of the price of one of them. An order whose
# "b" is not that price, or whose voucher is unknown or not a number, is
# refused as the platform refuses an order; an accepted one keeps
# "charged". Only known accounts pay or are asked about ("player01", the
# default platform's accounts and those "users" names): any other,
# the empty name included, is refused with "用户不存在".

PAY_CODEC_PATHS = ("H5pay/pay", "wxh5/h5pay", "Wxh5other/h5pay", "Ttbpaynew/ttbnew", "Ttbpaynew/djqpay",
                   "Ttbpay/getTTB", "Ttbpay/getDJQ", "Service/getkefu", "pay/payRecords", "d",
                   "pay/getPayWayios", "pay/getcoupons", "Pay/getUserSuccess")
PAY_JSON_PATHS = ("Alipayapp/apppayios", "Alipayappother/apppayios")
# The accounts the payment routes know from the start.
KNOWN_PAYERS = ("player01", "boxplayer", "boxminor", "boxfull")


def _cents(value):
    """A decimal cut toward zero at two places."""
    return value.quantize(Decimal("0.01"), rounding=ROUND_DOWN)


def _number(text):
    """The decimal of a plain number text (digits, one point, a sign), or None."""
    if not isinstance(text, str) or not re.fullmatch(r"-?(\d+\.?\d*|\.\d+)", text):
        return None
    return Decimal(text)


def _plain(value):
    """A decimal written without trailing zeros: "5.7", "6", "0"."""
    text = format(value.normalize(), "f")
    return "0" if text in ("-0", "0") else text


class Payments:
    def __init__(self):
        self.flags = "text"
        self.code11 = False
        self.null_djq = False
        self.ways = ["1", "2", "3", "4", "5", "6"]
        self.discount = "0.95"
        self.coupons = [{"cid": "17", "gid": "0", "pay_money": "5", "coupon_money": "3", "av": "1",
                         "name": "满5减3", "end_time": "2099-12-31"}]
        self.users = {}
        for name in KNOWN_PAYERS:
            self.add_user(name)
        self.orders = {}
        self.counter = 0
        self.confirm_at = 0  # the poll (1-based) from which "Pay/getUserSuccess" confirms; 0: never
        self.polls = []
        self.delays = {}  # path -> seconds before its default answer is sent
        self.page_url = None  # the pay page address the web pay replies name ("{order}": the order)
        self.replace = {}  # path -> {key: value} set in its default answer
        self.drop = {}  # path -> [keys] left out of its default answer

    def page(self, default, number):
        return default + number if self.page_url is None else self.page_url.replace("{order}", number)

    def user(self, name):
        """The purses of a known account, or None."""
        return self.users.get(name)

    def add_user(self, name):
        return self.users.setdefault(name, {"ptb": 100, "djq": 50})

    def flag(self, value):
        return int(value) if self.flags == "number" else str(value)

    # Order numbers run on across resets, as the platform never reuses one
    # (an app order's string names its order).
    _numbers = itertools.count(1)

    def order(self, name, kind, p, charged=None):
        self.counter += 1
        number = "PO%06d" % next(Payments._numbers)
        entry = {"order": number, "kind": kind, "params": p}
        if charged is not None:
            entry["charged"] = charged
        self.orders.setdefault(name, []).append(entry)
        return number

    def price(self, purse, p):
        """What the order "p" costs by the platform's own rule, as the text
        the client must send in "b", or None when the order cannot be
        priced (an amount or a voucher that is no number, an unknown
        voucher)."""
        text = lambda key: "" if p.get(key) is None else str(p.get(key))
        amount = _number(text("p"))
        if amount is None or amount < 0:
            return None
        if purse == "ptb":
            if amount != amount.to_integral_value():
                return None
            # Every two-place amount whose coins are "p": (p - 1) / 10 exclusive .. p / 10.
            top = amount / 10
            candidates = [top] if amount == 0 else [top - Decimal(k) / 100 for k in range(10)]
            return [self.price_of(purse, a, p) for a in candidates]
        return self.price_of(purse, amount, p)

    def price_of(self, purse, amount, p):
        """The price of the yuan amount `amount` for the order `p`, or None."""
        text = lambda key: "" if p.get(key) is None else str(p.get(key))
        off = Decimal(0)
        if p.get("cid") is not None:
            voucher = next((c for c in self.coupons if str(c.get("cid")) == text("cid")), None)
            value = _number(voucher.get("coupon_money")) if isinstance(voucher, dict) else None
            if value is None or value < 0:
                return None
            off = value
        rest = max(_cents(amount - off), Decimal(0))
        if purse == "djq":
            return _plain(rest)
        discount = _number(self.discount) if isinstance(self.discount, str) else (
            Decimal(str(self.discount)) if isinstance(self.discount, (int, float)) else None)
        if discount is None or not (0 < discount <= 1):
            discount = Decimal(1)
        real = _cents(rest * discount)
        if purse == "ptb":
            return str(int((real * 10).to_integral_value(rounding=ROUND_CEILING)))
        return _plain(real)

    def priced(self, purse, p):
        """None when "b" is the platform's price, else why the order is refused."""
        due = self.price(purse, p)
        sent = _number(p.get("b") if isinstance(p.get("b"), str) else None)
        dues = due if isinstance(due, list) else [due]
        if any(d is None for d in dues):
            return "代金券无效" if p.get("cid") is not None else "金额错误"
        if sent is None or all(sent != Decimal(d) for d in dues):
            return "金额错误"
        return None

    def answer(self, path, p):
        body = self.answer_of(path, p)
        if isinstance(body, dict) and (path in self.replace or path in self.drop):
            body = dict(body)
            body.update(self.replace.get(path, {}))
            for key in self.drop.get(path, []):
                body.pop(key, None)
        return body

    def answer_of(self, path, p):
        text = lambda key: p.get(key) if isinstance(p.get(key), str) else ("" if p.get(key) is None else str(p.get(key)))
        f = self.flag
        account = {"H5pay/pay": "c", "wxh5/h5pay": "c", "Wxh5other/h5pay": "c", "Ttbpaynew/ttbnew": "f",
                   "Ttbpaynew/djqpay": "f", "Ttbpay/getTTB": "b", "Ttbpay/getDJQ": "b", "pay/getPayWayios": "zz",
                   "Alipayapp/apppayios": "c", "Alipayappother/apppayios": "c"}.get(path)
        # The pay-ways query of the payment API names no account ("zz" absent).
        if path == "pay/getPayWayios" and "zz" not in p:
            account = None
        if account is not None and self.user(text(account)) is None:
            if path in ("wxh5/h5pay", "Wxh5other/h5pay", "pay/getPayWayios"):
                return {"code": f(0), "msg": "用户不存在"}
            return {"z": f(0), "c" if path.startswith("Ttbpay") else "b": "用户不存在"}
        if path == "H5pay/pay":
            if self.code11:
                return {"z": f(11), "b": "无需支付"}
            refused = self.priced("web", p)
            if refused:
                return {"z": f(0), "b": refused}
            number = self.order(text("c"), text("z"), p, text("b"))
            return {"z": f(1), "c": self.page("/paypage?order=", number), "b": "下单成功"}
        if path in PAY_JSON_PATHS:
            if self.code11:
                return {"z": f(11), "b": "无需支付"}
            refused = self.priced("web", p)
            if refused:
                return {"z": f(0), "b": refused}
            number = self.order(text("c"), "zfbapp", p, text("b"))
            return {"z": f(1), "c": "order_string_" + number, "b": "下单成功"}
        if path in ("wxh5/h5pay", "Wxh5other/h5pay"):
            if self.code11:
                return {"code": f(11), "msg": "无需支付"}
            refused = self.priced("web", p)
            if refused:
                return {"code": f(0), "msg": refused}
            number = self.order(text("c"), "wx", p, text("b"))
            return {"code": f(1), "data": self.page("/wxpage?order=", number), "msg": "ok"}
        if path in ("Ttbpaynew/ttbnew", "Ttbpaynew/djqpay"):
            name = text("f")
            user = self.user(name)
            purse = "ptb" if path.endswith("ttbnew") else "djq"
            refused = self.priced(purse, p)
            if refused:
                return {"z": f(0), "c": refused}
            cost = float(text("b"))
            if cost > user[purse]:
                return {"z": f(2), "c": "余额不足"}
            user[purse] -= cost
            number = self.order(name, purse, p, text("b"))
            return {"z": f(1), "b": number, "c": "支付成功"}
        if path == "Ttbpay/getTTB":
            return {"z": f(1), "b": str(self.user(text("b"))["ptb"])}
        if path == "Ttbpay/getDJQ":
            return {"z": f(1), "b": str(self.user(text("b"))["djq"]), "c": "ok"}
        if path == "Service/getkefu":
            return {"code": f(1), "msg": "ok", "data": {"b": "10001", "z": "400-000-0000", "c": "10", "e": "1"}}
        if path == "pay/payRecords":
            orders = self.orders.get(text("z"), [])
            return {"code": f(1), "msg": "ok",
                    "data": [{"z": o["order"], "b": text("c"), "paytype": o["kind"], "d": "2026-01-01"}
                             for o in orders]}
        if path == "d":
            return {"code": f(1), "msg": "ok", "data": {"z": "icon.png", "b": "描述", "e": "", "f": "游戏"}}
        if path == "pay/getPayWayios":
            user = self.user(text("zz")) or {"ptb": 100, "djq": 50}
            return {"code": f(1), "msg": "ok", "data": [{"z": w, "d": "way" + w} for w in self.ways],
                    "ttb": str(user["ptb"]), "djq": None if self.null_djq else str(user["djq"]),
                    "discount": self.discount}
        if path == "pay/getcoupons":
            return {"code": f(1), "msg": "ok", "data": list(self.coupons)}
        if path == "Pay/getUserSuccess":
            number = len(self.polls) + 1
            paid = bool(self.confirm_at) and number >= self.confirm_at
            self.polls.append({"poll": number, "z": text("z"), "paid": paid, "time": time.time()})
            return {"z": f(1) if paid else f(0)}
        return None


def model_of(state, attr, factory):
    """The state's model kept under `attr`, made by `factory` at first use."""
    if getattr(state, attr, None) is None:
        setattr(state, attr, factory())
    return getattr(state, attr)


def model_reply(handler, state, path, model, json_paths, codec_paths):
    """The default answer of a route a model (attribute, factory) answers;
    False for other paths."""
    prefix = "/sdkapicoupon/"
    if not path.startswith(prefix):
        return False
    name = path[len(prefix):]
    if name not in json_paths and name not in codec_paths:
        return False
    params = getattr(handler, "_entry", {}).get("params")
    with state.lock:
        answering = model_of(state, *model)
        body = answering.answer(name, params if isinstance(params, dict) else {})
        delay = getattr(answering, "delays", {}).get(name)
    reply = {"body": body, "encoding": "json" if name in json_paths else "codec"}
    if delay:
        # Answered (and charged) at once, sent later: a slow network.
        reply.update(mode="delay", seconds=delay)
    handler._play(reply)
    return True


def model_control(handler, state, body, model, configure, report):
    """A control route: POST a JSON spec ("reset" makes the model anew, then
    `configure(model, spec)`); GET answers `report(model)` as JSON."""
    if handler.command == "POST":
        try:
            spec = json.loads(body or b"{}")
            with state.lock:
                if spec.get("reset"):
                    setattr(state, model[0], model[1]())
                configure(model_of(state, *model), spec)
        except Exception as error:
            handler._send(400, json.dumps({"error": str(error)}).encode())
            return True
        handler._send(200, b"{}")
        return True
    with state.lock:
        out = report(model_of(state, *model))
    handler._send(200, json.dumps(out, ensure_ascii=False).encode("utf-8"))
    return True


PAYMENTS = ("payments", Payments)


def payments_of(state):
    return model_of(state, *PAYMENTS)


def pay_reply(handler, state, path):
    """The default answer of a payment route; False for other paths."""
    return model_reply(handler, state, path, PAYMENTS, PAY_JSON_PATHS, PAY_CODEC_PATHS)


def configure_payments(pay, spec):
    for key, attr in (("flags", "flags"), ("code11", "code11"), ("nullDjq", "null_djq"),
                      ("ways", "ways"), ("discount", "discount"), ("coupons", "coupons"),
                      ("confirmAt", "confirm_at"), ("delays", "delays"), ("pageUrl", "page_url"),
                      ("replace", "replace"), ("drop", "drop")):
        if key in spec:
            setattr(pay, attr, spec[key])
    for name, purse in spec.get("users", {}).items():
        pay.add_user(name).update(purse)


def payments_control(handler, state, path, body):
    if path == "/__polls":
        return model_control(handler, state, body, PAYMENTS, configure_payments, lambda pay: list(pay.polls))
    if path != "/__pay":
        return False
    return model_control(handler, state, body, PAYMENTS, configure_payments, lambda pay: dict(pay.orders))


# --- The menu's paged lists (gifts, server openings) ----------------------
#
# "Card/lists" and "Server/lists" answer plain JSON pages of the items set
# with POST /__lists: {"total_page", "now_page" (the "pagecode" asked),
# "lists"}; "Server/lists" lists the servers whose "is_display" matches the
# form's and carries "auto" when one is set. A gift shows "getstatus" "1"
# and its code for a player who claimed it. "Card/receive" (the codec)
# claims a gift for "username": "a" 1 with "b" on success, else "a" 0.
# "Transaction/lists", "home/getCoupons" and "home/getCouponsLog" page the
# rows of "trades", "coupons" and "couponsLog" (a few of each at start).

LIST_PATHS = ("Card/lists", "Server/lists")
# The trade and voucher lists: "trades", "coupons" and "couponsLog" of
# POST /__lists, paged the same way ("pagecode" only).
LIST_PATHS += ("Transaction/lists", "home/getCoupons", "home/getCouponsLog")
TRADE_COUPON_LISTS = {"Transaction/lists": "trades", "home/getCoupons": "coupons",
                      "home/getCouponsLog": "couponsLog"}
LIST_CODEC_PATHS = ("Card/receive",)
# The menu's home page: "Home/index" answers {"a": homeA, "c": home} and
# "News/lists" pages "news" by the form's "num" (messages per page).
LIST_PATHS += ("Home/index", "News/lists")


class Lists:
    def __init__(self):
        self.page_size = 10
        self.auto = None
        self.gifts = [
            {"ID": str(n), "name": "礼包%d" % n, "excerpt": "金币x%d，强化石x%d" % (100 * n, n),
             "card_num": "100", "remain_num": "100", "part_num": "0", "percentage": "100",
             "instructions": "在游戏设置中兑换礼包码"} for n in range(1, 4)]
        self.servers = [
            {"servername": "%s%d服" % ("双线" if n % 2 else "电信", n), "day": "12-%02d" % n, "hour": "10:00",
             "is_display": "1" if n <= 12 else "0"} for n in range(1, 16)]
        self.claims = {}  # (user, gift id) -> code
        self.trades = [
            {"tradeId": str(56 + n), "prices": str(88 * n), "server": "双线%d服" % n, "time": "2026-12-0%d" % n,
             "devicetype": str(n % 3), "gamename": "仙侠传奇", "title": "账号%d" % n, "pic1": ""} for n in range(1, 3)]
        self.coupons = [
            {"status": "0", "use": str(n % 3), "gamename": "仙侠传奇", "av_time": "2026-12-01至2026-12-31",
             "coupon_money": str(5 * n), "pay_money": str(50 * n)} for n in range(1, 3)]
        self.couponsLog = [
            {"status": "1", "use": "0", "gamename": "仙侠传奇", "av_time": "2026-11-01至2026-11-30",
             "coupon_money": "3", "pay_money": "30"}]
        self.home_a = 1
        self.home = {
            "uinfo": {"nicename": "逍遥客", "avatar": "", "money": "120", "djq": "30"},
            "post": {"t_desc": "双旦狂欢：充值满100送50", "url": ""},
            "ginfo": {"fanli": "单日充值满100元返10%，满500元返15%，次日发放到游戏邮箱。"}}
        self.news = [
            {"tag": "活动" if n % 2 else "公告", "post_title": "第%d条消息" % n, "url": "",
             "time": "2026-12-%02d" % n, "pic": ""} for n in range(1, 13)]

    def page(self, items, p, size=None):
        try:
            asked = int(str(p.get("pagecode", "1")))
        except ValueError:
            asked = 1
        size = max(1, int(self.page_size if size is None else size))
        total = (len(items) + size - 1) // size
        start = (asked - 1) * size
        return {"total_page": total, "now_page": asked,
                "lists": items[start:start + size] if start >= 0 else []}

    def answer(self, path, p):
        user = p.get("username", "")
        if path in TRADE_COUPON_LISTS:
            return self.page(list(getattr(self, TRADE_COUPON_LISTS[path])), p)
        if path == "Home/index":
            return {"a": self.home_a, "c": self.home}
        if path == "News/lists":
            try:
                num = int(str(p.get("num", "10")))
            except ValueError:
                num = 10
            return self.page(list(self.news), p, num)
        if path == "Card/lists":
            rows = []
            for gift in self.gifts:
                row = dict(gift)
                code = self.claims.get((user, str(gift.get("ID"))))
                if code:
                    row["getstatus"], row["code"] = "1", code
                else:
                    row.setdefault("getstatus", "0")
                    row.setdefault("code", "")
                rows.append(row)
            return self.page(rows, p)
        if path == "Server/lists":
            shown = str(p.get("is_display", ""))
            reply = self.page([s for s in self.servers if str(s.get("is_display")) == shown], p)
            if self.auto is not None:
                reply["auto"] = self.auto
            return reply
        if path == "Card/receive":
            card = str(p.get("cardid", ""))
            gift = next((g for g in self.gifts if str(g.get("ID")) == card), None)
            if not user or gift is None:
                return {"a": 0, "b": "礼包不存在"}
            if (user, card) in self.claims:
                return {"a": 0, "b": "您已领取过该礼包"}
            if str(gift.get("percentage")) == "0":
                return {"a": 0, "b": "礼包已领完"}
            self.claims[(user, card)] = "CODE-%s-%s" % (card, user)
            gift["part_num"] = str(int(str(gift.get("part_num", "0")) or 0) + 1)
            return {"a": 1, "b": "领取成功"}
        return None


LISTS = ("lists", Lists)


def lists_of(state):
    return model_of(state, *LISTS)


def list_reply(handler, state, path):
    """The default answer of a list route; False for other paths."""
    return model_reply(handler, state, path, LISTS, LIST_PATHS, LIST_CODEC_PATHS)


def configure_lists(lists, spec):
    if "pageSize" in spec:
        lists.page_size = int(spec["pageSize"])
    for key in ("gifts", "servers", "auto"):
        if key in spec:
            setattr(lists, key, spec[key])
    for key in TRADE_COUPON_LISTS.values():
        if key in spec:
            setattr(lists, key, list(spec[key]))
    if "homeA" in spec:
        lists.home_a = spec["homeA"]
    for key in ("home", "news"):
        if key in spec:
            setattr(lists, key, spec[key])


def lists_control(handler, state, path, body):
    """POST /__lists {"reset": true, "pageSize": n, "gifts": [...],
    "servers": [...], "auto": value or null}; GET /__lists: the claims."""
    if path != "/__lists":
        return False
    return model_control(handler, state, body, LISTS, configure_lists,
                         lambda lists: {"%s/%s" % key: code for key, code in lists.claims.items()})


def make_handler(state):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length) if length > 0 else b""

        def _send(self, status, body=b"", content_type="application/json", extra=None):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in (extra or {}).items():
                self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def _record(self, body):
            url = urllib.parse.urlsplit(self.path)
            params = None
            if url.path.startswith("/sdkapicoupon/") and body:
                params = state.codec.decode(body)
                if params is None:
                    try:
                        params = json.loads(gzip.decompress(body))
                    except Exception:
                        params = None
            if params is None and self.headers.get("Content-Type", "").startswith(
                    "application/x-www-form-urlencoded"):
                params = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace")))
            if params is None and self.headers.get("Content-Type", "").startswith("application/json"):
                try:
                    params = json.loads(body)
                except Exception:
                    params = None
            entry = {"method": self.command, "path": url.path, "query": url.query,
                     "headers": {k: v for k, v in self.headers.items()}, "params": params,
                     "time": time.time()}
            publisher_record(state, url.path, body, entry)
            self._entry = entry
            # One lock for both: requests handled at once take their
            # scripted replies in the order the log shows.
            with state.lock:
                state.log.append(entry)
                reply = self._scripted(url.path, params)
            print(json.dumps(entry, ensure_ascii=False), flush=True)
            return reply

        # The first reply scripted for path whose "match" (if any) the
        # request's params hold; under state.lock.
        @staticmethod
        def _scripted(path, params):
            replies = state.scripts.get(path)
            if not replies:
                return None
            for i, reply in enumerate(replies):
                match = reply.get("match")
                if not match or (isinstance(params, dict) and
                                 all(params.get(key) == value for key, value in match.items())):
                    break
            else:
                return None
            if i < len(replies) - 1 or not reply.get("repeat"):
                replies.pop(i)
            else:
                reply["__played"] = True
            return reply

        # The replies scripted for path that have not played; under state.lock.
        @staticmethod
        def _unplayed(path):
            return [{"path": path, "reply": reply} for reply in state.scripts.get(path, [])
                    if not reply.get("__played") and not reply.get("optional")]

        def _play(self, reply):
            mode = reply.get("mode", "normal")
            value = reply.get("body", {})
            encoded = reply.get("encoding", "codec")
            if mode == "delay":
                time.sleep(float(reply.get("seconds", 1)))
            if mode == "close":
                self.close_connection = True
                self.wfile.flush()
                self.connection.shutdown(2)
                return
            if mode == "empty":
                self._send(200, b"")
                return
            if mode == "garbage":
                self._send(200, b"\x00garbage\xff not gzip")
                return
            status = int(reply.get("status", 200))
            if encoded == "codec":
                body = state.codec.encode(value, lines=(mode == "crlf"))
            elif encoded == "gzip":
                body = gzip.compress(json.dumps(value, ensure_ascii=False).encode("utf-8"))
            else:
                body = json.dumps(value, ensure_ascii=False).encode("utf-8")
            self._send(status, body, reply.get("contentType", "application/json"))

        def _control(self, body):
            url = urllib.parse.urlsplit(self.path)
            if url.path == "/__script" and self.command == "POST":
                try:
                    spec = json.loads(body)
                    with state.lock:
                        state.unplayed_replaced += self._unplayed(spec["path"])
                        state.scripts[spec["path"]] = list(spec["replies"])
                except Exception as error:
                    self._send(400, json.dumps({"error": str(error)}).encode())
                    return True
                self._send(200, b"{}")
                return True
            if url.path == "/__script":
                # Scripted replies no request took (a repeating one counts
                # once it played), those replaced before they played
                # included: a test whose moment never came fails on them.
                with state.lock:
                    unplayed = list(state.unplayed_replaced)
                    for path in state.scripts:
                        unplayed += self._unplayed(path)
                self._send(200, json.dumps(unplayed, ensure_ascii=False).encode("utf-8"))
                return True
            if accounts_control(self, state, url.path, body):
                return True
            if payments_control(self, state, url.path, body):
                return True
            if lists_control(self, state, url.path, body):
                return True
            if url.path == "/__log":
                with state.lock:
                    body = json.dumps(state.log, ensure_ascii=False).encode("utf-8")
                self._send(200, body)
                return True
            if url.path == "/__encode" and self.command == "POST":
                self._send(200, state.codec.encode(json.loads(body), lines=True), "application/octet-stream")
                return True
            if url.path == "/__decode" and self.command == "POST":
                self._send(200, json.dumps(state.codec.decode(body), ensure_ascii=False).encode("utf-8"))
                return True
            return False

        def _handle(self):
            body = self._body()
            if self._control(body):
                return
            reply = self._record(body)
            url = urllib.parse.urlsplit(self.path)
            if reply is not None:
                self._play(reply)
                return
            if publisher_reply(self, state, url.path):
                return
            if account_reply(self, state, url.path):
                return
            if pay_reply(self, state, url.path):
                return
            if list_reply(self, state, url.path):
                return
            if url.path == "/page":
                # With "click" in the query the page's own script clicks the link once loaded.
                html = ("<html><head><title>page</title></head><body>"
                        "<a id='copy' href='orvcopy://x?1' style='display:block;width:200px;height:100px'>copy</a>"
                        "<script>if (location.search.indexOf('click') >= 0) addEventListener('load', function () {"
                        " document.getElementById('copy').click(); });</script>"
                        "</body></html>").encode()
                self._send(200, html, "text/html; charset=utf-8")
                return
            if url.path in MENU_PAGES:
                # The menu's web pages: the user centre, the feedback form and
                # the help desk's chat page (its query may ask the page's own
                # script to click the copy link, or to navigate from a timer).
                self._send(200, menu_page(url.path, url.query), "text/html; charset=utf-8")
                return
            if url.path == "/cookie":
                # Sets a session cookie and shows in its title the cookie it
                # was sent, never from a cache.
                sent = self.headers.get("Cookie", "")
                html = ("<html><head><title>cookie:%s</title></head><body>cookie</body></html>"
                        % html_escape(sent)).encode()
                self._send(200, html, "text/html; charset=utf-8",
                           {"Set-Cookie": "sid=kept; Path=/", "Cache-Control": "no-store"})
                return
            if url.path == "/sdkapicoupon/Agreement/xieyi":
                # The user agreement page (unless scripted), titled "agreement".
                html = ("<html><head><meta charset='utf-8'><title>agreement</title></head>"
                        "<body><h1>用户协议</h1><p>agreement</p></body></html>").encode("utf-8")
                self._send(200, html, "text/html; charset=utf-8")
                return
            if url.path.startswith("/images/") and url.path.endswith(".png"):
                # A 2 x 2 opaque orange PNG.
                png = base64.b64decode(
                    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP438AARAwQCgAt7gX9iz9uhAAAAABJRU5ErkJggg==")
                self._send(200, png, "image/png")
                return
            if url.path == "/appview/kefu/sdk_floaticon":
                # The floating button's icon (unless scripted): a 2 x 2 opaque
                # blue PNG. Its query "ag=<channel>&time+<stamp>" is taken as sent.
                png = base64.b64decode(
                    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGOQi7oDRAwQCgAiRgVRR2BE/QAAAABJRU5ErkJggg==")
                self._send(200, png, "image/png")
                return
            if url.path == "/appview/kefu/sdk_logo":
                # The login screen's logo (unless scripted): a 2 x 2 opaque
                # orange PNG. Its query "ag=<channel>&time=<stamp>" is taken as sent.
                png = base64.b64decode(
                    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP438AARAwQCgAt7gX9iz9uhAAAAABJRU5ErkJggg==")
                self._send(200, png, "image/png")
                return
            self._send(404, b'{"error":"not found"}')

        do_GET = _handle
        do_POST = _handle
        do_HEAD = _handle

    return Handler


MENU_PAGES = ("/appview/User/sdkuser", "/sdkapicoupon/Servicesdk/feedback", "/robot/h5chat.html")


def menu_page(path, query):
    """The menu's web pages. Each element of the chat page covers a fixed box
    of the page (left, top, 200 x 60 points) for taps:
      copy (0, 0)   a link "orvcopy://x?12345"
      button (0, 80) a button whose handler sets location.href = "orvcopy://x?555"
      qq (0, 160)   a link "mqq://im/chat?uin=10001"
      ok (0, 240)   a link to "/identifySuccess"
    With "click" in the query the page's script clicks the copy link once
    loaded and retitles the page "clicked"; with "timer" it sets location.href
    = "orvcopy://x?666" 0.2 s later and retitles it "timed"; with "phish" it
    retitles it "phished" and goes to "/phish?x=mqq://" 0.2 s later."""
    if path == "/appview/User/sdkuser":
        title, body = "user centre", "<h1>个人中心</h1><a id='next' href='/appview/User/sdkuser?step=2'>next</a>"
    elif path == "/sdkapicoupon/Servicesdk/feedback":
        title, body = "feedback", "<h1>feedback</h1><form><textarea name='text'></textarea></form>"
    else:
        box = "position:absolute;left:0;width:200px;height:60px;display:block;"
        title = "help desk"
        body = ("<a id='copy' href='orvcopy://x?12345' style='%stop:0'>copy</a>"
                "<button id='btn' style='%stop:80px' onclick=\"location.href='orvcopy://x?555'\">copy</button>"
                "<a id='qq' href='mqq://im/chat?uin=10001' style='%stop:160px'>qq</a>"
                "<a id='ok' href='/identifySuccess' style='%stop:240px'>ok</a>" % (box, box, box, box))
        if "click" in query:
            body += ("<script>addEventListener('load', function () {"
                     " document.getElementById('copy').click(); document.title = 'clicked'; });</script>")
        if "timer" in query:
            body += ("<script>setTimeout(function () { location.href = 'orvcopy://x?666';"
                     " document.title = 'timed'; }, 200);</script>")
        if "phish" in query:
            body += ("<script>setTimeout(function () { document.title = 'phished';"
                     " location.href = '/phish?x=mqq://'; }, 200);</script>")
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0'>%s</body></html>" % (title, body)).encode("utf-8")


def codec_tool(codec, op, source, target):
    """The codec without a server, for the tests' cross-checks: reads the
    file `source`, writes `target`.
      encode-reply    JSON → a reply body (one Base64 line)
      encode-request  JSON → a request body (64-character lines)
      decode-request  body → its JSON ("null" when it does not decode)
      decode-reply    body → its JSON, line breaks refused
      inspect         body → {"numbers": count, "base64": the unshifted text}"""
    with open(source, "rb") as f:
        data = f.read()
    if op in ("encode-reply", "encode-request"):
        out = codec.encode(json.loads(data), lines=(op == "encode-request"))
    elif op in ("decode-request", "decode-reply"):
        out = json.dumps(codec.decode(data, allow_lines=(op == "decode-request")),
                         ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    elif op == "inspect":
        text = gzip.decompress(data).decode("utf-8")
        out = json.dumps({"numbers": len(text[1:-1].split("_")), "base64": codec.unshift(data)}).encode()
    else:
        raise SystemExit("unknown codec operation " + op)
    with open(target, "wb") as f:
        f.write(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--codec", nargs=3, metavar=("OP", "IN", "OUT"),
                        help="run the codec on a file instead of serving (see codec_tool)")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--key-file", default=os.path.join(HERE, "codec_key.txt"))
    parser.add_argument("--product-key", default=PUBLISHER_TEST_KEY)
    args = parser.parse_args()
    with open(args.key_file, encoding="utf-8") as f:
        codec = Codec(f.read().strip())
    if args.codec:
        codec_tool(codec, *args.codec)
        return
    state = State(codec)
    state.product_key = args.product_key
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(state))
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
