#pragma once
// A JavaScriptCore string made from a property name in code (ASCII
// literals), released at scope end. Any thread: JavaScriptCore strings need
// no context.

#include <JavaScriptCore/JavaScript.h>

namespace se {

class JscName {
public:
    explicit JscName(const char* name) : _str(JSStringCreateWithUTF8CString(name)) {}
    ~JscName() { JSStringRelease(_str); }
    JscName(const JscName&) = delete;
    JscName& operator=(const JscName&) = delete;
    operator JSStringRef() const { return _str; }

private:
    JSStringRef _str;
};

} // namespace se
