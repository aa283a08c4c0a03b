/*
 * Keeps a process-wide table of callable methods, keyed by class name and then by selector, and
 * supplies the value types that carry arguments and results across the bridge. Registration checks
 * a declaration and stores it under the registry mutex; lookup takes the same mutex and hands out
 * a plain pointer. The call itself runs without that mutex, so a method may register or look up
 * others. Failures come back as raised results, not as exceptions.
 */
#include "platform/runtime/ClassMethodRegistry.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    // Methods are never removed, so the pointers handed out stay valid.
    std::map<std::string, std::map<std::string, std::unique_ptr<ClassMethod>>> classes;
};

// Built on first use, so registrations from static initialisers may come first.
Registry& registry() {
    // Allocated and never deleted, so lookups and method pointers still work while other statics
    // are being destroyed at exit.
    static Registry* instance = new Registry();
    return *instance;
}

// Doubles as the test for a supported encoding: 0 means the bridge cannot convert it. That covers
// "v", the empty string and anything longer than one character. An object counts as 8 bytes, like
// a pointer.
size_t encodingSize(const std::string& e) {
    if (e == "c" || e == "C" || e == "B") return 1;
    if (e == "s" || e == "S") return 2;
    if (e == "i" || e == "I" || e == "f") return 4;
    if (e == "q" || e == "Q" || e == "d" || e == "@") return 8;
    return 0;
}

} // namespace

BridgeObject BridgeObject::numberOf(double value, std::string type) {
    BridgeObject o;
    o.kind = Kind::Number;
    o.numberType = std::move(type);
    o.number = value;
    return o;
}

BridgeObject BridgeObject::boolean(bool value) { return numberOf(value ? 1.0 : 0.0, "B"); }

BridgeObject BridgeObject::string(std::string utf8) {
    BridgeObject o;
    o.kind = Kind::String;
    o.text = std::move(utf8);
    return o;
}

BridgeObject BridgeObject::dictionary(std::vector<std::pair<std::string, BridgeObject>> entries) {
    BridgeObject o;
    o.kind = Kind::Dictionary;
    o.entries = std::move(entries);
    return o;
}

BridgeObject BridgeObject::other(std::string description) {
    BridgeObject o;
    o.kind = Kind::Other;
    o.text = std::move(description);
    return o;
}

// The members' own initialisers already give zero, false and a Nil object, so only the encoding
// has to be set.
BridgeValue BridgeValue::zero(const std::string& encoding) {
    BridgeValue v;
    v.encoding = encoding;
    return v;
}

BridgeResult BridgeResult::of(BridgeValue value) {
    BridgeResult r;
    r.kind = Kind::Value;
    r.value = std::move(value);
    return r;
}

BridgeResult BridgeResult::object(BridgeObject object) {
    BridgeValue v = BridgeValue::zero("@");
    v.object = std::move(object);
    return of(std::move(v));
}

BridgeResult BridgeResult::raised(std::string description) {
    BridgeResult r;
    r.kind = Kind::Raised;
    r.exception = std::move(description);
    return r;
}

ClassMethod::ClassMethod(std::vector<std::string> argEncodings, std::string retEncoding, Invoker invoker)
    : _argEncodings(std::move(argEncodings)), _retEncoding(std::move(retEncoding)), _invoker(std::move(invoker)) {}

// For example "v" gives 0, "B" gives 1 and "d" gives 8, while an unlisted encoding gives 16, so a
// caller can still tell it apart from a method without a result.
size_t ClassMethod::returnLength() const {
    if (_retEncoding == "v") return 0;
    size_t size = encodingSize(_retEncoding);
    // An encoding the bridge does not know still returns something.
    return size ? size : 16;
}

BridgeResult ClassMethod::invoke(const std::vector<BridgeValue>& args) const {
    try {
        return _invoker(args);
    } catch (const std::exception& e) {
        return BridgeResult::raised(e.what());
    } catch (...) {
        return BridgeResult::raised("unknown exception");
    }
}

bool ClassMethodRegistry::registerClassMethod(const std::string& className, const std::string& selector,
                                              std::vector<std::string> argEncodings, std::string retEncoding,
                                              ClassMethod::Invoker invoker) {
    FAIL_IF(className.empty() || selector.empty(), false, "empty class or method name");
    FAIL_IF(!invoker, false, "%s.%s has no body", className.c_str(), selector.c_str());
    // The colons in the selector must match the declared parameters: "getIPAddress:" needs exactly
    // one encoding, and a name without a colon needs an empty list.
    size_t colons = size_t(std::count(selector.begin(), selector.end(), ':'));
    FAIL_IF(colons != argEncodings.size(), false, "%s.%s declares %zu parameters", className.c_str(),
            selector.c_str(), argEncodings.size());
    FAIL_IF(retEncoding.empty(), false, "%s.%s has no result encoding", className.c_str(), selector.c_str());
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // This creates the class entry before the duplicate check. A refused duplicate leaves no empty
    // entry behind, since its class must already hold that method, so findClass() can rely on the
    // entry alone.
    auto& methods = r.classes[className];
    FAIL_IF(methods.count(selector), false, "%s.%s is already registered", className.c_str(), selector.c_str());
    // The constructor is private and only this class is a friend, so std::make_unique could not
    // call it.
    methods.emplace(selector, std::unique_ptr<ClassMethod>(new ClassMethod(std::move(argEncodings),
                                                                           std::move(retEncoding),
                                                                           std::move(invoker))));
    return true;
}

bool ClassMethodRegistry::findClass(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.classes.count(className) != 0;
}

const ClassMethod* ClassMethodRegistry::findMethod(const std::string& className, const std::string& selector) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto cls = r.classes.find(className);
    if (cls == r.classes.end()) return nullptr;
    auto method = cls->second.find(selector);
    // The pointer is used after the lock is gone. That holds because the map owns the method
    // through a unique_ptr that is never replaced, and ClassMethod offers only const operations.
    return method == cls->second.end() ? nullptr : method->second.get();
}

bool ClassMethodRegistry::isSupportedEncoding(const std::string& encoding) {
    return encodingSize(encoding) != 0;
}

} // namespace platform
