/*
 * Exposes the native web view to scripts as the class `WebView` in the `jsb` namespace. Calls go
 * from script to native: a bound function converts its arguments, stops if one does not convert,
 * and only then calls the view. Events come back the other way: a callback setter wraps the script
 * function in a shared holder, and the closure stored on the view calls that holder with the
 * sender and a url. All holders of one view share one record in viewLives(), which the finalizer
 * marks and erases before it releases the view. Registration adds the functions by name, installs
 * the class and then publishes its pointer.
 */
#include "engine/bindings/webview/jsb_webview_auto.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "engine/widgets/WebView.h"

#include <map>
#include <memory>
#include <new>

using engine::WebView;

// Null until js_register_webview_WebView has installed the class. It is declared ahead of the
// functions because the binding macros name it, and the finalizer uses it to resolve its native
// pointer.
se::Class* jsb_engine_WebView_class = nullptr;
static se::Object* jsb_engine_WebView_proto = nullptr;

namespace {

// The owner-alive flag of each web view whose script object installed a
// callback: its finalizer clears it, so an event still queued for the view
// calls nothing.
std::map<WebView*, std::unique_ptr<jsb::ScriptOwnerLife>>& viewLives() {
    // Allocated on first use and never deleted, so no static destructor takes the map away from a
    // finalizer that runs late in process exit. No lock guards it, so the setters and the
    // finalizer have to run on the same thread.
    static auto* lives = new std::map<WebView*, std::unique_ptr<jsb::ScriptOwnerLife>>();
    return *lives;
}

// A callback setter's argument as a holder: the function is rooted while
// the holder lives and registered with retainChild on the view's object;
// anything else gives none (the callback is cleared).
std::shared_ptr<jsb::ScriptCallback> holderOf(se::State& s, WebView* view) {
    // Reads the first argument without looking at the count, so a caller must have passed
    // SE_CHECK_ARGC(s, 1) before coming here.
    const se::Value& function = s.args()[0];
    if (!function.isObject() || !function.asObject()->isFunction()) return nullptr;
    se::Object* self = s.thisObject();
    if (self) self->retainChild(function.asObject());
    // The lookup inserts an empty slot the first time a view gets a callback, and later setters
    // find the same record. A view with both setOnJSCallback and setOnDidFailLoading set therefore
    // has two holders but one life, and a single ownerFinalized() call reaches both.
    std::unique_ptr<jsb::ScriptOwnerLife>& life = viewLives()[view];
    if (!life) life = std::make_unique<jsb::ScriptOwnerLife>();
    return std::make_shared<jsb::ScriptCallback>(function, self, *life);
}

// Calls the holder with (sender, url); false when nothing ran or it threw.
bool callHolder(const jsb::ScriptCallback& callback, WebView* sender, const std::string& url,
                se::Value* result) {
    // Tested before anything else, so a holder that can no longer be called leaves the engine
    // alone: no exception is discarded and no argument is built.
    if (!callback.isCallable()) return false;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // An exception left over from earlier work is dropped first, so that it is not carried into
    // this callback.
    engine->discardPendingException();
    se::ValueArray args(2);
    jsb_native_ptr_to_value(sender, &args[0]);
    args[1].assignString(url);
    // result may be null, which is what the url callbacks pass since they want no answer. A failed
    // call ends here: the caller is native code, so the exception is discarded and reported only
    // as false.
    if (!callback.call(args, result)) {
        engine->discardPendingException();
        return false;
    }
    return true;
}

// Gives an empty callback when the argument is no function, and passing that to the view's setter
// clears the old one. Otherwise the closure captures the shared holder by value, so copies of the
// closure share one holder and the script function stays rooted until the last copy is gone. The
// outcome of callHolder is ignored because these events expect no answer.
WebView::UrlCallback urlCallbackOf(se::State& s, WebView* view) {
    auto holder = holderOf(s, view);
    if (!holder) return nullptr;
    return [holder](WebView* sender, const std::string& url) { callHolder(*holder, sender, url, nullptr); };
}

} // namespace

// Does not go through urlCallbackOf because this event needs the script's answer: its closure
// returns a bool to the view and passes a result value to callHolder.
static bool js_webview_WebView_setOnShouldStartLoading(se::State& s) {
    auto* view = se::nativeThisAs<WebView>(s);
    SE_CHECK_ARGC(s, 1);
    auto holder = holderOf(s, view);
    if (!holder) {
        view->setOnShouldStartLoading(nullptr);
        return true;
    }
    // Three outcomes are possible. A script that returns true gives true; a script that throws
    // leaves its holder callable, so !isCallable() gives false; a holder whose view object was
    // finalized is not callable, so the same expression gives true.
    view->setOnShouldStartLoading([holder](WebView* sender, const std::string& url) {
        se::Value result;
        if (!callHolder(*holder, sender, url, &result)) {
            // Not callable any more (engine restarted, view collected): as with no callback.
            return !holder->isCallable();
        }
        // Starts as false, so a result that the conversion leaves unwritten counts as a refusal.
        bool answer = false;
        jsb_value_to_boolean(result, &answer);
        return answer;
    });
    return true;
}
SE_BIND_METHOD(js_webview_WebView_setOnShouldStartLoading, jsb_engine_WebView_class)

#define WEBVIEW_URL_CALLBACK_SETTER(name)                                         \
    static bool js_webview_WebView_##name(se::State& s) {                         \
        auto* view = se::nativeThisAs<WebView>(s);                                \
        SE_CHECK_ARGC(s, 1);                                                      \
        view->name(urlCallbackOf(s, view));                                       \
        return true;                                                              \
    }                                                                             \
    SE_BIND_METHOD(js_webview_WebView_##name, jsb_engine_WebView_class)

WEBVIEW_URL_CALLBACK_SETTER(setOnDidFailLoading)
WEBVIEW_URL_CALLBACK_SETTER(setOnDidFinishLoading)
WEBVIEW_URL_CALLBACK_SETTER(setOnJSCallback)

// No conversion from a native function object to a script value exists: the
// getters give undefined.
#define WEBVIEW_CALLBACK_GETTER(name)                                             \
    static bool js_webview_WebView_##name(se::State& s) {                         \
        auto* view = se::nativeThisAs<WebView>(s);                                \
        SE_CHECK_ARGC(s, 0);                                                      \
        (void)view->name();                                                       \
        return true;                                                              \
    }                                                                             \
    SE_BIND_METHOD(js_webview_WebView_##name, jsb_engine_WebView_class)

WEBVIEW_CALLBACK_GETTER(getOnDidFailLoading)
WEBVIEW_CALLBACK_GETTER(getOnJSCallback)
WEBVIEW_CALLBACK_GETTER(getOnShouldStartLoading)
WEBVIEW_CALLBACK_GETTER(getOnDidFinishLoading)

#define WEBVIEW_NO_ARGUMENTS(name)                                                \
    static bool js_webview_WebView_##name(se::State& s) {                         \
        auto* view = se::nativeThisAs<WebView>(s);                                \
        SE_CHECK_ARGC(s, 0);                                                      \
        view->name();                                                             \
        return true;                                                              \
    }                                                                             \
    SE_BIND_METHOD(js_webview_WebView_##name, jsb_engine_WebView_class)

WEBVIEW_NO_ARGUMENTS(goForward)
WEBVIEW_NO_ARGUMENTS(goBack)
WEBVIEW_NO_ARGUMENTS(stopLoading)
WEBVIEW_NO_ARGUMENTS(reload)

#define WEBVIEW_QUERY(name)                                                       \
    static bool js_webview_WebView_##name(se::State& s) {                         \
        auto* view = se::nativeThisAs<WebView>(s);                                \
        SE_CHECK_ARGC(s, 0);                                                      \
        return jsb_boolean_to_value(view->name(), &s.rval());                     \
    }                                                                             \
    SE_BIND_METHOD(js_webview_WebView_##name, jsb_engine_WebView_class)

WEBVIEW_QUERY(canGoBack)
WEBVIEW_QUERY(canGoForward)

#define WEBVIEW_ONE_STRING(name)                                                  \
    static bool js_webview_WebView_##name(se::State& s) {                         \
        auto* view = se::nativeThisAs<WebView>(s);                                \
        SE_CHECK_ARGC(s, 1);                                                      \
        std::string arg0;                                                         \
        SE_CHECK_ARG(jsb_value_to_std_string(s.args()[0], &arg0));                \
        view->name(arg0);                                                         \
        return true;                                                              \
    }                                                                             \
    SE_BIND_METHOD(js_webview_WebView_##name, jsb_engine_WebView_class)

WEBVIEW_ONE_STRING(loadFile)
WEBVIEW_ONE_STRING(loadURL)
WEBVIEW_ONE_STRING(evaluateJS)
WEBVIEW_ONE_STRING(setJavascriptInterfaceScheme)

#define WEBVIEW_ONE_BOOLEAN(name)                                                 \
    static bool js_webview_WebView_##name(se::State& s) {                         \
        auto* view = se::nativeThisAs<WebView>(s);                                \
        SE_CHECK_ARGC(s, 1);                                                      \
        bool arg0 = false;                                                        \
        SE_CHECK_ARG(jsb_value_to_boolean(s.args()[0], &arg0));                   \
        view->name(arg0);                                                         \
        return true;                                                              \
    }                                                                             \
    SE_BIND_METHOD(js_webview_WebView_##name, jsb_engine_WebView_class)

WEBVIEW_ONE_BOOLEAN(setScalesPageToFit)
WEBVIEW_ONE_BOOLEAN(setBounces)
WEBVIEW_ONE_BOOLEAN(setVisible)

static bool js_webview_WebView_loadHTMLString(se::State& s) {
    auto* view = se::nativeThisAs<WebView>(s);
    const se::ValueArray& args = s.args();
    // The count is checked by hand because one or two arguments are both accepted. Zero or three
    // arguments print the message, which names 2 as the expected count, and return false before
    // args[0] is read.
    if (args.size() != 1 && args.size() != 2) {
        se::frame::printArgumentCount(__FILE__, __LINE__, args.size(), 2);
        return false;
    }
    std::string html, baseURL;
    bool ok = jsb_value_to_std_string(args[0], &html);
    // With a single argument this conversion is skipped and baseURL is passed on as an empty
    // string.
    if (args.size() == 2) ok &= jsb_value_to_std_string(args[1], &baseURL);
    SE_CHECK_ARG(ok);
    view->loadHTMLString(html, baseURL);
    return true;
}
SE_BIND_METHOD(js_webview_WebView_loadHTMLString, jsb_engine_WebView_class)

static bool js_webview_WebView_setFrame(se::State& s) {
    auto* view = se::nativeThisAs<WebView>(s);
    SE_CHECK_ARGC(s, 4);
    const se::ValueArray& args = s.args();
    float x = 0, y = 0, width = 0, height = 0;
    // The results are gathered with &=, which does not short-circuit: if the second value fails,
    // the third and fourth are still converted, but ok stays false and setFrame is not reached.
    // The view thus never receives a partly converted frame.
    bool ok = jsb_value_to_float(args[0], &x);
    ok &= jsb_value_to_float(args[1], &y);
    ok &= jsb_value_to_float(args[2], &width);
    ok &= jsb_value_to_float(args[3], &height);
    SE_CHECK_ARG(ok);
    view->setFrame(x, y, width, height);
    return true;
}
SE_BIND_METHOD(js_webview_WebView_setFrame, jsb_engine_WebView_class)

static bool js_webview_WebView_loadData(se::State& s) {
    auto* view = se::nativeThisAs<WebView>(s);
    SE_CHECK_ARGC(s, 4);
    const se::ValueArray& args = s.args();
    engine::Data data;
    std::string mimeType, encoding, baseURL;
    // The object test comes first and short-circuits, so a string, number or null given as the
    // data is refused without trying the conversion. The three strings are converted regardless,
    // and one failure among the four is enough to keep loadData from being called.
    bool ok = args[0].isObject() && jsb_value_to_Data(args[0], &data);
    ok &= jsb_value_to_std_string(args[1], &mimeType);
    ok &= jsb_value_to_std_string(args[2], &encoding);
    ok &= jsb_value_to_std_string(args[3], &baseURL);
    SE_CHECK_ARG(ok);
    view->loadData(data, mimeType, encoding, baseURL);
    return true;
}
SE_BIND_METHOD(js_webview_WebView_loadData, jsb_engine_WebView_class)

static bool js_webview_WebView_create(se::State& s) {
    SE_CHECK_ARGC(s, 0);
    WebView* view = WebView::create();
    // A null view is refused here, before it could be wrapped as a script object.
    SE_CHECK_ARG(view);
    // The new script object takes its own reference; the autorelease gives
    // the creation's back at the end of the frame.
    SE_CHECK_ARG(jsb_native_ptr_to_value(view, &s.rval()));
    return true;
}
SE_BIND_STATIC_FUNC(js_webview_WebView_create)

static bool js_webview_WebView_constructor(se::State& s) {
    // The nothrow form turns a failed allocation into null, which the next line reports as a
    // failed constructor instead of letting a C++ exception pass through the script engine.
    auto* view = new (std::nothrow) WebView();
    SE_CHECK_ARG(view);
    // Unlike create(), this path has no autorelease: the reference the view is born with stays
    // with the script object, and the release() in the finalizer gives it back.
    s.thisObject()->setPrivateData(view);
    return true;
}
SE_BIND_CTOR(js_webview_WebView_constructor, jsb_engine_WebView_class)

static bool js_engine_WebView_finalize(se::State& s) {
    // This pointer must equal the one the setters got from nativeThisAs, since it is the key into
    // viewLives().
    auto* view = se::nativeAs<WebView>(s.nativeThisObject(), jsb_engine_WebView_class);
    auto& lives = viewLives();
    // Uses find rather than operator[], because a view that never had a callback has no entry and
    // should not gain one while it is being finalized.
    if (auto it = lives.find(view); it != lives.end()) {
        // The order matters: the record is marked while it still exists, then erased, and both
        // happen before release(). Were the entry left behind, a later view allocated at the same
        // address would find it and tie its callbacks to an owner already marked as finalized.
        it->second->ownerFinalized();
        lives.erase(it);
    }
    // Gives back only the script object's reference. If native code holds another one, the view
    // lives on with its closures installed, but they no longer reach the script.
    view->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_engine_WebView_finalize)

bool js_register_webview_WebView(se::Object* ns) {
    // The null third argument means the class has no parent prototype. A null result ends
    // registration before the class pointers are touched.
    se::Class* cls = se::Class::create("WebView", ns, nullptr, SE_FRAME(js_webview_WebView_constructor));
    if (!cls) return false;
    // Scripts find a method by the name given in these calls, so a new bound function needs an
    // entry here as well as its binding macro, and it has to come before install().
    cls->addInstanceFunction("setOnShouldStartLoading", SE_FRAME(js_webview_WebView_setOnShouldStartLoading));
    cls->addInstanceFunction("setOnDidFailLoading", SE_FRAME(js_webview_WebView_setOnDidFailLoading));
    cls->addInstanceFunction("canGoBack", SE_FRAME(js_webview_WebView_canGoBack));
    cls->addInstanceFunction("loadHTMLString", SE_FRAME(js_webview_WebView_loadHTMLString));
    cls->addInstanceFunction("goForward", SE_FRAME(js_webview_WebView_goForward));
    cls->addInstanceFunction("goBack", SE_FRAME(js_webview_WebView_goBack));
    cls->addInstanceFunction("setScalesPageToFit", SE_FRAME(js_webview_WebView_setScalesPageToFit));
    cls->addInstanceFunction("getOnDidFailLoading", SE_FRAME(js_webview_WebView_getOnDidFailLoading));
    cls->addInstanceFunction("loadFile", SE_FRAME(js_webview_WebView_loadFile));
    cls->addInstanceFunction("loadURL", SE_FRAME(js_webview_WebView_loadURL));
    cls->addInstanceFunction("setBounces", SE_FRAME(js_webview_WebView_setBounces));
    cls->addInstanceFunction("evaluateJS", SE_FRAME(js_webview_WebView_evaluateJS));
    cls->addInstanceFunction("setOnJSCallback", SE_FRAME(js_webview_WebView_setOnJSCallback));
    cls->addInstanceFunction("getOnJSCallback", SE_FRAME(js_webview_WebView_getOnJSCallback));
    cls->addInstanceFunction("canGoForward", SE_FRAME(js_webview_WebView_canGoForward));
    cls->addInstanceFunction("getOnShouldStartLoading", SE_FRAME(js_webview_WebView_getOnShouldStartLoading));
    cls->addInstanceFunction("stopLoading", SE_FRAME(js_webview_WebView_stopLoading));
    cls->addInstanceFunction("setFrame", SE_FRAME(js_webview_WebView_setFrame));
    cls->addInstanceFunction("setVisible", SE_FRAME(js_webview_WebView_setVisible));
    cls->addInstanceFunction("reload", SE_FRAME(js_webview_WebView_reload));
    cls->addInstanceFunction("loadData", SE_FRAME(js_webview_WebView_loadData));
    cls->addInstanceFunction("setJavascriptInterfaceScheme",
                             SE_FRAME(js_webview_WebView_setJavascriptInterfaceScheme));
    cls->addInstanceFunction("setOnDidFinishLoading", SE_FRAME(js_webview_WebView_setOnDidFinishLoading));
    cls->addInstanceFunction("getOnDidFinishLoading", SE_FRAME(js_webview_WebView_getOnDidFinishLoading));
    cls->defineStaticFunction("create", SE_FRAME(js_webview_WebView_create));
    cls->defineFinalizeFunction(SE_FRAME(js_engine_WebView_finalize));
    // Comes after the functions and the finalizer have been added, and before the prototype is
    // read and the class pointer is published.
    cls->install();
    se::setNativeHierarchy<WebView>(cls);
    // The spelling of typeid names depends on the compiler, so a lookup has to build its key with
    // the same expression rather than a written-out name.
    NativeClassRegistry::emplace(typeid(WebView).name(), cls);
    jsb_engine_WebView_proto = cls->getProto();
    jsb_engine_WebView_class = cls;
    // Clears whatever exception the registration steps left pending, so that it does not surface
    // in the next script call.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

// Entry point for the whole module. The namespace has to be resolved first because the class is
// created inside it; if that fails, nothing is registered and the caller gets false.
bool register_all_webview_auto(se::Object* global) {
    se::Value nsValue;
    if (!jsb::namespaceObject(global, "jsb", nsValue)) return false;
    js_register_webview_WebView(nsValue.asObject());
    return true;
}
