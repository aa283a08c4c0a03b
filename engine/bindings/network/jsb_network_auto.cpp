// "Downloader": a script object owns the engine::network::Downloader its
// constructor made; the finalizer deletes it, which cancels its transfers and
// silences it. Callbacks are jsb::ScriptCallback holders (the function
// rooted while installed and a child of the Downloader object, the object as
// an unrooted `this`), so a Downloader reachable only through its own
// callbacks keeps working, and one nothing reaches is collected.
#include "engine/bindings/network/jsb_network_auto.h"

#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/network/Downloader.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <memory>
#include <new>
#include <typeinfo>
#include <unordered_map>

using engine::network::DownloadTask;
using engine::network::Downloader;
using engine::network::DownloaderHints;

se::Class* jsb_engine_network_Downloader_class = nullptr;
se::Object* jsb_engine_network_Downloader_proto = nullptr;

namespace {

// The owner-alive flag of each Downloader whose script object installed a
// callback; its finalizer clears it.
std::unordered_map<Downloader*, std::unique_ptr<jsb::ScriptOwnerLife>>& lives() {
    static auto* table = new std::unordered_map<Downloader*, std::unique_ptr<jsb::ScriptOwnerLife>>();
    return *table;
}

// A callback for the setter's argument: empty unless it is a function. The
// function becomes a child of the Downloader object (never undone while the
// object lives, also when the callback is replaced).
bool callbackFor(se::State& s, Downloader* downloader, jsb::ScriptCallback* out) {
    const se::Value& function = s.args()[0];
    if (!function.isObject() || !function.asObject()->isFunction()) {
        *out = jsb::ScriptCallback();
        return false;
    }
    se::Object* self = s.thisObject();
    if (self) self->retainChild(function.asObject());
    std::unique_ptr<jsb::ScriptOwnerLife>& life = lives()[downloader];
    if (!life) life = std::make_unique<jsb::ScriptOwnerLife>();
    *out = jsb::ScriptCallback(function, self, *life);
    return true;
}

// Calls a script callback with the task object first.
void callWithTask(const jsb::ScriptCallback& callback, const DownloadTask& task, se::ValueArray& args) {
    if (!callback.isCallable()) return;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->discardPendingException();
    if (!jsb_DownloadTask_to_value(task, &args[0])) return;
    // The holder may be replaced by the call itself (a setter inside the callback).
    jsb::ScriptCallback keep = callback;
    if (!keep.call(args)) engine->discardPendingException();
}

} // namespace

static bool js_network_Downloader_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    Downloader* downloader = nullptr;
    if (args.empty()) {
        downloader = new (std::nothrow) Downloader();
    } else if (args.size() == 1) {
        DownloaderHints hints;
        // Anything but an object with the three typed properties fails.
        if (!jsb_value_to_DownloaderHints(args[0], &hints)) {
            return se::frame::printArgumentCountOverloaded(__FILE__, __LINE__, args.size());
        }
        downloader = new (std::nothrow) Downloader(hints);
    } else {
        return se::frame::printArgumentCountOverloaded(__FILE__, __LINE__, args.size());
    }
    FAIL_IF(!downloader, false, "out of memory for a Downloader");
    s.thisObject()->setPrivateData(downloader);
    se::NonRefNativePtrMap::emplace(downloader);
    return true;
}
SE_BIND_CTOR(js_network_Downloader_constructor, jsb_engine_network_Downloader_class)

static bool js_network_Downloader_finalize(se::State& s) {
    auto* downloader = static_cast<Downloader*>(s.nativeThisObject());
    auto life = lives().find(downloader);
    if (life != lives().end()) {
        life->second->ownerFinalized();
        lives().erase(life);
    }
    auto it = se::NonRefNativePtrMap::find(downloader);
    if (it != se::NonRefNativePtrMap::end()) {
        se::NonRefNativePtrMap::erase(it);
        delete downloader;
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_network_Downloader_finalize)

static bool js_network_Downloader_setOnTaskError(se::State& s) {
    auto* downloader = se::nativeThisAs<Downloader>(s);
    SE_CHECK_ARGC(s, 1);
    jsb::ScriptCallback callback;
    if (!callbackFor(s, downloader, &callback)) {
        downloader->onTaskError = nullptr;
        return true;
    }
    downloader->onTaskError = [callback](const DownloadTask& task, int code, int internal, const std::string& text) {
        se::ValueArray args(4);
        jsb_int32_to_value(code, &args[1]);
        jsb_int32_to_value(internal, &args[2]);
        args[3].assignString(text);
        callWithTask(callback, task, args);
    };
    return true;
}
SE_BIND_METHOD(js_network_Downloader_setOnTaskError, jsb_engine_network_Downloader_class)

static bool js_network_Downloader_setOnTaskProgress(se::State& s) {
    auto* downloader = se::nativeThisAs<Downloader>(s);
    SE_CHECK_ARGC(s, 1);
    jsb::ScriptCallback callback;
    if (!callbackFor(s, downloader, &callback)) {
        downloader->onTaskProgress = nullptr;
        return true;
    }
    downloader->onTaskProgress = [callback](const DownloadTask& task, int64_t received, int64_t total,
                                            int64_t expected) {
        se::ValueArray args(4);
        jsb_longlong_to_value(received, &args[1]);
        jsb_longlong_to_value(total, &args[2]);
        jsb_longlong_to_value(expected, &args[3]);
        callWithTask(callback, task, args);
    };
    return true;
}
SE_BIND_METHOD(js_network_Downloader_setOnTaskProgress, jsb_engine_network_Downloader_class)

static bool js_network_Downloader_setOnFileTaskSuccess(se::State& s) {
    auto* downloader = se::nativeThisAs<Downloader>(s);
    SE_CHECK_ARGC(s, 1);
    jsb::ScriptCallback callback;
    if (!callbackFor(s, downloader, &callback)) {
        downloader->onFileTaskSuccess = nullptr;
        return true;
    }
    downloader->onFileTaskSuccess = [callback](const DownloadTask& task) {
        se::ValueArray args(1);
        callWithTask(callback, task, args);
    };
    return true;
}
SE_BIND_METHOD(js_network_Downloader_setOnFileTaskSuccess, jsb_engine_network_Downloader_class)

static bool js_register_network_Downloader(se::Object* ns) {
    se::Class* cls = se::Class::create("Downloader", ns, nullptr, SE_FRAME(js_network_Downloader_constructor));
    FAIL_IF(!cls, false, "cannot make the Downloader class");
    cls->addInstanceFunction("setOnTaskError", SE_FRAME(js_network_Downloader_setOnTaskError));
    cls->addInstanceFunction("setOnTaskProgress", SE_FRAME(js_network_Downloader_setOnTaskProgress));
    cls->addInstanceFunction("setOnFileTaskSuccess", SE_FRAME(js_network_Downloader_setOnFileTaskSuccess));
    cls->defineFinalizeFunction(SE_FRAME(js_network_Downloader_finalize));
    cls->install();
    se::setNativeHierarchy<Downloader>(cls);
    NativeClassRegistry::emplace(typeid(Downloader).name(), cls);
    jsb_engine_network_Downloader_proto = cls->getProto();
    jsb_engine_network_Downloader_class = cls;
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

bool register_all_network_auto(se::Object* global) {
    se::Value jsbValue;
    if (!jsb::namespaceObject(global, "jsb", jsbValue)) return false;
    return js_register_network_Downloader(jsbValue.asObject());
}
