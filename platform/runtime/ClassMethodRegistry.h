#pragma once
// Class methods that scripts may call by class name and method name (the
// script class "JavaScriptObjCBridge"). Only what is registered here can be
// called: the registry is the allow-list. Each method declares its
// parameter and result types as one-character type encodings ("i", "d",
// "B", "@", ... and "v" for no result); other encodings may be declared
// but the bridge refuses to convert them.
//
//     ClassMethodRegistry::registerClassMethod("AppController", "getIPAddress:", {"B"}, "@",
//         [](const std::vector<BridgeValue>& args) {
//             return BridgeResult::object(BridgeObject::string(ipAddress(args[0].boolean)));
//         });
//
// A method reports a failure of the platform (an exception on the original
// platform) by returning BridgeResult::raised(description); it never throws.
//
// Threads: registration and lookup from any thread; a method runs on the
// thread that calls invoke (the script engine calls it on the main thread).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An object argument or result: a number, a string, a dictionary (whose
// values are objects again) or any other object, which crosses as its
// description text.
struct BridgeObject {
    enum class Kind : uint8_t { Nil, Number, String, Dictionary, Other };

    Kind kind = Kind::Nil;
    // Number: the encoding of the number it holds ("d", "i", "B", ...).
    std::string numberType;
    double number = 0.0;
    // String: UTF-8 text; Other: the description text.
    std::string text;
    // Dictionary: its entries in order; of equal keys the last one counts.
    std::vector<std::pair<std::string, BridgeObject>> entries;

    static BridgeObject nil() { return {}; }
    static BridgeObject numberOf(double value, std::string type = "d");
    static BridgeObject boolean(bool value);
    static BridgeObject string(std::string utf8);
    static BridgeObject dictionary(std::vector<std::pair<std::string, BridgeObject>> entries = {});
    static BridgeObject other(std::string description);
};

// One argument or a scalar result, held by the field of its encoding:
// signed encodings (c s i q) in `integer`, unsigned ones (C S I Q) in
// `unsignedInteger`, f and d in `real`, B in `boolean`, @ in `object`.
struct BridgeValue {
    std::string encoding;
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    double real = 0.0;
    bool boolean = false;
    BridgeObject object;

    // The zero (or nil) value of an encoding.
    static BridgeValue zero(const std::string& encoding);
};

struct BridgeResult {
    enum class Kind : uint8_t { None, Value, Raised };

    Kind kind = Kind::None;
    BridgeValue value;
    // Raised: what the platform said about the failure.
    std::string exception;

    static BridgeResult none() { return {}; }
    static BridgeResult of(BridgeValue value);
    static BridgeResult object(BridgeObject object);
    static BridgeResult raised(std::string description);
};

class ClassMethod {
public:
    using Invoker = std::function<BridgeResult(const std::vector<BridgeValue>& args)>;

    // Counts the receiver and the method name, as the original runtime does.
    size_t numberOfArguments() const { return 2 + _argEncodings.size(); }
    // i counts from 2, like numberOfArguments.
    const std::string& argumentType(size_t i) const { return _argEncodings.at(i - 2); }
    const std::string& returnType() const { return _retEncoding; }
    // 0 when the method returns nothing.
    size_t returnLength() const;

    // Runs the method. A standard-library exception escaping it is turned
    // into a raised result, so that nothing unwinds into the caller.
    BridgeResult invoke(const std::vector<BridgeValue>& args) const;

private:
    friend class ClassMethodRegistry;
    ClassMethod(std::vector<std::string> argEncodings, std::string retEncoding, Invoker invoker);

    std::vector<std::string> _argEncodings;
    std::string _retEncoding;
    Invoker _invoker;
};

// Numbers in the returned codes are the bridge's error codes.
class ClassMethodRegistry {
public:
    // The selector has one ':' per parameter (after each part of its name).
    // False (logged) for a bad declaration or a pair registered already.
    static bool registerClassMethod(const std::string& className, const std::string& selector,
                                    std::vector<std::string> argEncodings, std::string retEncoding,
                                    ClassMethod::Invoker invoker);

    // Whether any class method is registered for the class.
    static bool findClass(const std::string& className);
    // Null when the class has no class method of that name. The method lives
    // for the rest of the process.
    static const ClassMethod* findMethod(const std::string& className, const std::string& selector);

    // One-character encodings the bridge converts (not "v").
    static bool isSupportedEncoding(const std::string& encoding);
};

} // namespace platform
