#pragma once
// The script class "JavaScriptObjCBridge": `callStaticMethod(class, method,
// ...args)` calls a class method registered in platform::ClassMethodRegistry,
// converting arguments and the result by the method's type encodings.
// Nothing else can be called: the registry is the allow-list. Argument and
// result types are checked before the method runs, so a refused call has
// not run. Main thread only.

#include "platform/runtime/ClassMethodRegistry.h"

#include "engine/script-engine/Value.h"

#include <string>
#include <vector>

namespace se {
class Object;
}

// The empty native object behind each script instance.
class JavaScriptObjCBridge {
public:
    // One call: looks the method up, converts, runs, converts back.
    class CallInfo {
    public:
        // Names are kept whole, an embedded NUL included (execute refuses it).
        CallInfo(const std::string& className, const std::string& methodName);

        // args holds the class and method names first. False with the error
        // code set: -1 a type not converted, -2 a bad name or argument count,
        // -3 no such class method, -4 the method raised, -5 no such class.
        bool execute(const se::ValueArray& args, se::Value& result);
        int getErrorCode() const { return _error; }

    private:
        bool convertArgument(const se::Value& arg, const std::string& encoding, platform::BridgeValue* out);

        int _error = 0;
        std::string _className;
        std::string _methodName;
    };
};

// An object result as a script value: numbers and booleans, strings, the
// description text of other objects, and a dictionary as a new plain object
// whose values are converted the same way (own properties, "__proto__"
// included); nil gives undefined.
void bridge_object_to_value(const platform::BridgeObject& object, se::Value* out);

// Always true.
bool js_register_JavaScriptObjCBridge(se::Object* global);
