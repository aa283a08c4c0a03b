// Registers the shell methods with the class-method bridge under the class
// and method names the scripts use. Registration happens at static-init
// time, so the methods are there before any script engine starts.

#include "app/BridgeDictionary.h"
#include "app/ShellMethods.h"
#include "app/ShellMethodsAnalytics.h"
#include "app/ShellMethodsDeviceInfo.h"
#include "platform/runtime/ClassMethodRegistry.h"

#include <cmath>
#include <cstdio>

namespace app {

namespace {

using platform::BridgeObject;
using platform::BridgeResult;
using platform::BridgeValue;
using platform::ClassMethodRegistry;
using Args = std::vector<BridgeValue>;

// Scripts may hand numbers where text is expected; they read as their text.
std::string text(const BridgeValue& v) {
    const BridgeObject& o = v.object;
    switch (o.kind) {
    case BridgeObject::Kind::String:
    case BridgeObject::Kind::Other: return o.text;
    case BridgeObject::Kind::Number: {
        // Type "B" marks a boolean, which reads as "1" or "0", never as a word.
        if (o.numberType == "B") return o.number != 0.0 ? "1" : "0";
        // Whole numbers print without fraction or exponent, so 600.0 becomes "600". The 1e15 bound
        // keeps the cast to int64_t in range, and the isfinite test keeps infinities and NaN away
        // from it.
        if (std::isfinite(o.number) && o.number == std::trunc(o.number) && std::fabs(o.number) < 1e15) {
            return std::to_string(int64_t(o.number));
        }
        // Seventeen significant digits are enough to read the same double back, at the price of
        // long texts: 0.1 becomes "0.10000000000000001". The longest such output, with sign and
        // exponent, is 24 characters, so 32 bytes hold it.
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%.17g", o.number);
        return buffer;
    }
    // The remaining kinds, Nil among them, read as empty text, so a method cannot tell a nil
    // argument from "".
    default: return "";
    }
}

// Keeps one entry per argument, in order, so an index into the result matches the argument's
// position in the selector.
std::vector<std::string> texts(const Args& args) {
    std::vector<std::string> out;
    for (const BridgeValue& v : args) out.push_back(text(v));
    return out;
}

BridgeResult string(std::string s) { return BridgeResult::object(BridgeObject::string(std::move(s))); }


// Declares all arguments as "@" (object), and ret uses the same Objective-C type codes: "v" for no
// result, "@" for an object. The count has to equal the number of colons in the selector:
// "setQuest:questStatus:questType:" takes 3.
bool add(const char* cls, const char* selector, size_t arguments, const char* ret, platform::ClassMethod::Invoker f) {
    return ClassMethodRegistry::registerClassMethod(cls, selector, std::vector<std::string>(arguments, "@"), ret,
                                                    std::move(f));
}

// A method of text arguments and no result.
bool addText(const char* cls, const char* selector, size_t arguments, std::function<void(const std::vector<std::string>&)> f) {
    // The invoker keeps its own copy of f, because it is called long after this function has
    // returned.
    return add(cls, selector, arguments, "v", [f](const Args& args) {
        f(texts(args));
        return BridgeResult::none();
    });
}

bool registerAppController() {
    const char* c = "AppController";
    // Combining with &= still evaluates the right side once ok is false, so one refused
    // registration does not keep the later methods from being registered.
    bool ok = true;
    auto noArgs = [](void (*f)()) {
        return [f](const Args&) {
            f();
            return BridgeResult::none();
        };
    };
    auto textResult = [](std::string (*f)()) { return [f](const Args&) { return string(f()); }; };
    ok &= add(c, "login", 0, "v", noArgs(&ShellMethods::login));
    ok &= add(c, "logout", 0, "v", noArgs(&ShellMethods::logout));
    ok &= add(c, "switchAccount", 0, "v", noArgs(&ShellMethods::switchAccount));
    ok &= add(c, "exitGame", 0, "v", noArgs(&ShellMethods::exitGame));
    ok &= add(c, "getSid", 0, "@", textResult(&ShellMethods::getSid));
    ok &= add(c, "getUid", 0, "@", textResult(&ShellMethods::getUid));
    ok &= add(c, "getUserName", 0, "@", textResult(&ShellMethods::getUserName));
    ok &= add(c, "getChannelType", 0, "@", textResult(&ShellMethods::getChannelType));
    using Role = ShellMethods::RoleReport;
    // The three selectors share one argument list and one handler; only the captured kind tells
    // reportRole which event took place.
    for (auto [selector, kind] : {std::pair{"createRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:", Role::Create},
                                  std::pair{"submitRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:", Role::Submit},
                                  std::pair{"lvUpInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:", Role::LevelUp}}) {
        ok &= addText(c, selector, 8, [kind](const std::vector<std::string>& a) { ShellMethods::reportRole(kind, a); });
    }
    ok &= addText(c, "pay:productName:cpOrderID:count:amount:extrasParams:", 6, &ShellMethods::pay);
    ok &= addText(c, "reportChat:mapId:mapName:groupId:groupName:chatRoleId:chatRoleName:content:", 8,
                  &ShellMethods::reportChat);
    // Registered directly because add would declare the argument as an object. This one is a plain
    // boolean ("B"), so it is read from the value's boolean field, and a missing argument counts
    // as false.
    ok &= ClassMethodRegistry::registerClassMethod(c, "getIPAddress:", {"B"}, "@", [](const Args& args) {
        return string(ShellMethods::getIPAddress(!args.empty() && args[0].boolean));
    });
    ok &= add(c, "getIPAddresses", 0, "@", [](const Args&) {
        auto addresses = ShellMethods::getIPAddresses();
        // Both a null pointer and an empty map reach the script as nil, so scripts have a single
        // "no addresses" case to test for.
        return BridgeResult::object(addresses && !addresses->empty() ? bridgeDictionary(*addresses) : BridgeObject::nil());
    });
    // The indices a[0] to a[3] rest on the 4 declared here; change the count and the indices
    // together.
    ok &= addText(c, "showDownLoadNewVersionDialog:content:btnName:appUrl:", 4, [](const std::vector<std::string>& a) {
        ShellMethods::showDownLoadNewVersionDialog(a[0], a[1], a[2], a[3]);
    });
    ok &= addText(c, "openUrl:", 1, [](const std::vector<std::string>& a) { ShellMethods::openUrl(a[0]); });
    ok &= add(c, "getClipText", 0, "@", textResult(&ShellMethods::getClipText));
    ok &= addText(c, "setClipText:", 1, [](const std::vector<std::string>& a) { ShellMethods::setClipText(a[0]); });
    return ok;
}

bool registerRootViewController() {
    const char* c = "RootViewController";
    using A = ShellMethodsAnalytics;
    bool ok = true;
    ok &= addText(c, "virtualCost:itemAmount:level:itemTotalPrice:", 4, &A::virtualCost);
    ok &= addText(c, "setQuest:questStatus:questType:", 3, &A::setQuest);
    ok &= addText(c, "diyEvent:data:", 2, [](const std::vector<std::string>& a) { A::diyEvent(a[0], a[1]); });
    ok &= add(c, "dictionaryWithJsonString:", 1, "@", [](const Args& args) {
        // Only an absent or nil argument skips the parser. Anything else goes through text()
        // first, so the number 5 is parsed as the JSON text "5".
        bool given = !args.empty() && args[0].object.kind != BridgeObject::Kind::Nil;
        return BridgeResult::object(given ? bridgeDictionaryFromJson(text(args[0])) : BridgeObject::nil());
    });
    // Distinct from the AppController selector that starts the same way: this one has 7 arguments,
    // ends in age instead of vip and gold, and goes to the analytics class.
    ok &= addText(c, "submitRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:age:", 7, &A::submitRoleInfo);
    ok &= addText(c, "createRoleInfo:accountType:gender:age:serverId:ext:", 6, &A::createRoleInfo);
    ok &= addText(c, "callPayInfo:paymentType:currencyType:currencyAmount:virtualCoinAmount:iapName:level:iapAmount:", 8,
                  &A::callPayInfo);
    ok &= add(c, "getSysInfo", 0, "v", [](const Args&) {
        ShellMethodsDeviceInfo::getSysInfo();
        return BridgeResult::none();
    });
    return ok;
}

// The initialiser is run for its side effect, and nothing reads the flag. The single & makes both
// functions run even if the first returns false; && would then skip the second.
[[maybe_unused]] const bool s_registered = registerAppController() & registerRootViewController();

} // namespace

} // namespace app
