// Registers CBToast's class methods with the class-method bridge under the
// names the scripts use, at static-init time (before any script engine starts).

#include "app/CBToast.h"
#include "platform/runtime/ClassMethodRegistry.h"

namespace app {

namespace {

using platform::BridgeObject;
using platform::BridgeResult;
using platform::BridgeValue;
using platform::ClassMethodRegistry;
using Args = std::vector<BridgeValue>;

// A nil text becomes the empty string.
std::string text(const BridgeValue& value) {
    // Only the String and Other kinds hand over their text. A nil, like an object of a different
    // kind, gives "" here, so the toast functions receive a valid string in every case.
    const BridgeObject& object = value.object;
    return object.kind == BridgeObject::Kind::String || object.kind == BridgeObject::Kind::Other ? object.text : "";
}

// Each entry ties a selector to its argument type codes, its return code and a handler. The
// handlers index their arguments without checking the count, so the list of codes and the highest
// index used must stay in step: three codes go with a[0] to a[2].
bool registerToast() {
    const char* c = "CBToast";
    // Wraps a plain function without parameters as a handler that ignores its argument list and
    // reports no result, which fits the entries declared with {} and "v".
    auto none = [](void (*f)()) {
        return [f](const Args&) {
            f();
            return BridgeResult::none();
        };
    };
    // Being a plain AND, &= does not short-circuit: after a failed registration the remaining ones
    // are still attempted, and the result is true only if all succeeded.
    bool ok = true;
    ok &= ClassMethodRegistry::registerClassMethod(c, "showToast:location:showTime:", {"@", "@", "f"}, "v",
                                                   [](const Args& a) {
                                                       CBToast::showToast(text(a[0]), text(a[1]), a[2].real);
                                                       return BridgeResult::none();
                                                   });
    ok &= ClassMethodRegistry::registerClassMethod(c, "showToastAction:", {"@"}, "v", [](const Args& a) {
        CBToast::showToastAction(text(a[0]));
        return BridgeResult::none();
    });
    ok &= ClassMethodRegistry::registerClassMethod(c, "showIndicatorToast:location:showTime:", {"@", "@", "f"}, "v",
                                                   [](const Args& a) {
                                                       CBToast::showIndicatorToast(text(a[0]), text(a[1]), a[2].real);
                                                       return BridgeResult::none();
                                                   });
    ok &= ClassMethodRegistry::registerClassMethod(c, "showIndicatorToastAction:", {"@"}, "v", [](const Args& a) {
        CBToast::showIndicatorToastAction(text(a[0]));
        return BridgeResult::none();
    });
    // The call without arguments inside the lambda picks the overload that shows the indicator,
    // not the one that takes a text.
    ok &= ClassMethodRegistry::registerClassMethod(c, "showToastAction", {}, "v",
                                                   none([] { CBToast::showToastAction(); }));
    ok &= ClassMethodRegistry::registerClassMethod(c, "hiddenToastAction", {}, "v", none(&CBToast::hiddenToastAction));
    ok &= ClassMethodRegistry::registerClassMethod(c, "hiddenIndicatorToastAction", {}, "v",
                                                   none(&CBToast::hiddenIndicatorToastAction));
    ok &= ClassMethodRegistry::registerClassMethod(
        c, "stringText:font:isHeightFixed:fixedValue:", {"@", "d", "B", "d"}, "d", [](const Args& a) {
            // Starts from a zero value of the declared return type "d", so the type code and the
            // field filled in next agree.
            BridgeValue extent = BridgeValue::zero("d");
            extent.real = CBToast::stringText(text(a[0]), a[1].real, a[2].boolean, a[3].real);
            return BridgeResult::of(extent);
        });
    return ok;
}

// The initialiser is what makes the registrations happen: nothing else in this unit calls
// registerToast(), so removing the constant would leave the scripts without these methods.
const bool registered = registerToast();

} // namespace

} // namespace app
