#pragma once
// A JavaScriptCore string made from a property name in code (ASCII
// literals), released at scope end. Any thread: JavaScriptCore strings need
// no context.
//
// The same names are asked for over and over (event handlers on every
// request, "length", "name"), so each thread keeps the strings of recent
// names: a hit costs a compare and a reference instead of a conversion and
// two allocations.

#include <JavaScriptCore/JavaScript.h>

namespace se {

class JscName {
public:
    explicit JscName(const char* name) : _str(lookup(name)) {}
    ~JscName() { JSStringRelease(_str); }
    JscName(const JscName&) = delete;
    JscName& operator=(const JscName&) = delete;
    operator JSStringRef() const { return _str; }

private:
    // A new reference to the string of `name`, from the cache when it holds it.
    static JSStringRef lookup(const char* name);

    JSStringRef _str;
};

} // namespace se
