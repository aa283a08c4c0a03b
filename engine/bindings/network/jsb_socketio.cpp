// The global SocketIO class over engine::network::SIOClient: the static
// "connect" makes the script object of one endpoint client; "on" keeps one
// callback per event name (the function rooted, the SocketIO object as an
// unrooted `this`). The delegate may outlive its script object until the
// client's last event: events after the finalizer, or after a script-engine
// restart, call nothing.
#include "engine/bindings/core/ScriptCallback.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"
#include "engine/network/SocketIO.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstdio>
#include <new>
#include <typeinfo>
#include <unordered_map>

using engine::network::SIOClient;
using engine::network::SocketIO;

namespace {

// Set at the end of register_socketio on each engine start. SocketIO_connect makes its script
// objects from it.
se::Class* s_socketIOClass = nullptr;

void printError(const char* file, int line, const char* text) {
    std::fprintf(stderr, "[ERROR] (%s, %d): %s\n", file, line, text);
    std::fflush(stderr);
}

// The count is cast to int because `%d` reads an int from the variable arguments, and size_t may
// be wider.
void printArgc(const char* file, int line, size_t received, int expected) {
    std::fprintf(stderr, "[ERROR] (%s, %d): Wrong number of arguments: %d, expected: %d\n", file, line,
                 int(received), expected);
    std::fflush(stderr);
}

// Passes the client's events to script callbacks kept by event name. It has two owners, the
// connection and the script object, and each drops one reference: onClose for the connection,
// SocketIO_finalize for the script object. Either may come first, so neither may assume that the
// other still holds the delegate.
class JSB_SocketIODelegate : public engine::Ref, public SocketIO::SIODelegate {
public:
    void onConnect(SIOClient*) override {}
    void onMessage(SIOClient*, const std::string&) override {}
    void onClose(SIOClient* client) override {
        // The event has to fire before the reference is dropped, because the callback table lives
        // in this object. With a count of 2 the script object still holds on and a plain release
        // leaves 1. With a count of 1 this is the last reference, and autorelease puts off the
        // deletion so that the object outlasts the running call.
        fireEventToScript(client, "disconnect", "");
        // The connection's reference.
        if (getReferenceCount() == 1) autorelease();
        else release();
    }
    void onError(SIOClient* client, const std::string& text) override { fireEventToScript(client, "error", text); }

    void fireEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) override {
        se::ScriptEngine::getInstance()->discardPendingException();
        // The owner flag is tested before the callback table is touched, so once ownerFinalized
        // has run an event ends here whatever is still stored.
        if (!_life.isAlive()) return;
        // A client without an entry in the map has no script object to deliver to, so its event is
        // dropped.
        if (se::NativePtrToSeObjectMap::find(client) == se::NativePtrToSeObjectMap::end()) return;
        se::Value argument;
        // Empty data reaches the handler as null, not as an empty string. The "disconnect" fired
        // by onClose passes "", so its handler gets null.
        if (data.empty()) argument.assignNull();
        else argument.assignString(data);
        auto it = _callbacks.find(eventName);
        if (it != _callbacks.end()) {
            // A handler may replace itself ("on" again): call a copy.
            jsb::ScriptCallback callback = it->second;
            callback.call({argument});
        }
        // Logged even when no "disconnect" callback is set, but not when one of the checks above
        // has already returned.
        if (eventName == "disconnect") engine::log("disconnect ... ");
    }

    void setCallback(const std::string& eventName, const se::Value& function, se::Object* thisObject) {
        // One callback per name: a second "on" for the same event overwrites the first. Each
        // holder is made with the same `_life`, so a single ownerFinalized call silences them
        // together.
        _callbacks[eventName] = jsb::ScriptCallback(function, thisObject, _life);
    }
    void ownerFinalized() { _life.ownerFinalized(); }

private:
    // Declared before the table on purpose of order: members are destroyed in reverse, so the
    // holders made with this flag are gone before the flag itself.
    jsb::ScriptOwnerLife _life;
    std::unordered_map<std::string, jsb::ScriptCallback> _callbacks;
};

} // namespace

static bool SocketIO_finalize(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    // An object that never received a client has no references to give back.
    if (!client) return true;
    auto* delegate = static_cast<JSB_SocketIODelegate*>(client->getDelegate());
    // Nothing reaches the script from here on, this disconnect included.
    delegate->ownerFinalized();
    client->disconnect();
    // The count depends on whether onClose has already run. If it ran inside disconnect, the count
    // fell from 2 to 1 and this is the last reference. If the close is still to come, the count is
    // 2 and release leaves 1 for onClose to drop.
    if (delegate->getReferenceCount() == 1) delegate->autorelease();
    else delegate->release();
    // Pairs with the retain in SocketIO_connect. It comes last because the delegate lookup and the
    // disconnect above both need the client.
    client->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(SocketIO_finalize)

static bool SocketIO_connect(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.empty() || args.size() > 3) {
        printError(__FILE__, __LINE__, "JSB SocketIO.connect: Wrong number of arguments");
        return false;
    }
    std::string url;
    SE_CHECK_ARG(jsb_value_to_std_string(args[0], &url));
    std::string caFilePath;
    // With three arguments the second is ignored.
    if (args.size() == 2 && args[1].isString()) caFilePath = args[1].asString();
    // With (url, options, path) the path is taken from the third argument. A value that is not a
    // string raises no error and leaves the path empty.
    if (args.size() == 3 && args[2].isString()) caFilePath = args[2].asString();

    auto* delegate = new (std::nothrow) JSB_SocketIODelegate;
    if (!delegate) return false;
    SIOClient* client = SocketIO::connect(url, *delegate, caFilePath);
    if (!client) {
        // No connection exists to drop the creation reference later through onClose, so it is
        // dropped here.
        delegate->release();
        printError(__FILE__, __LINE__, "SocketIO.connect return nullptr!");
        return false;
    }
    // The script object's references; the connection holds the others.
    client->retain();
    // The creation reference counts as the connection's, so this one takes the delegate from 1 to
    // 2, the state that onClose and SocketIO_finalize both count on.
    delegate->retain();
    se::Object* object = se::Object::createWithClass(s_socketIOClass);
    if (!object) {
        // Without a script object no finalizer will ever run, so its work is done here:
        // disconnect, then give back the two references just taken. The delegate's other reference
        // stays with the connection until onClose.
        client->disconnect();
        delegate->release();
        client->release();
        return false;
    }
    // The creation reference belongs to the script object; the finalizer
    // frame drops it.
    object->setPrivateData(client);
    s.rval().assignObject(object, true);
    return true;
}
SE_BIND_FUNC(SocketIO_connect)

static bool SocketIO_close(se::State& s) {
    if (!s.args().empty()) {
        printArgc(__FILE__, __LINE__, s.args().size(), 0);
        return false;
    }
    return true;
}
SE_BIND_FUNC(SocketIO_close)

static bool SocketIO_send(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        printArgc(__FILE__, __LINE__, args.size(), 1);
        return false;
    }
    std::string payload;
    if (!jsb_value_to_std_string(args[0], &payload)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "SocketIO_send", "Converting payload failed!");
        return false;
    }
    client->send(payload);
    return true;
}
SE_BIND_METHOD(SocketIO_send, s_socketIOClass)

static bool SocketIO_emit(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    // Only the event name is required, although the message prints 2 as the expected count.
    if (args.empty()) {
        printArgc(__FILE__, __LINE__, args.size(), 2);
        return false;
    }
    std::string eventName;
    if (!jsb_value_to_std_string(args[0], &eventName)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "SocketIO_emit", "Converting eventName failed!");
        return false;
    }
    std::string payload;
    // A missing, null or undefined payload skips the conversion and is sent as an empty string, so
    // emit("ping") and emit("ping", null) do the same. Arguments after the second are ignored.
    if (args.size() >= 2 && !args[1].isNullOrUndefined() && !jsb_value_to_std_string(args[1], &payload)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "SocketIO_emit", "Converting payload failed!");
        return false;
    }
    client->emit(eventName, payload);
    return true;
}
SE_BIND_METHOD(SocketIO_emit, s_socketIOClass)

static bool SocketIO_disconnect(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    if (!s.args().empty()) {
        printArgc(__FILE__, __LINE__, s.args().size(), 0);
        return false;
    }
    // Ends the connection but keeps the script object's references to client and delegate, which
    // only the finalizer drops. The owner flag is still set, so a "disconnect" handler can still
    // be called.
    client->disconnect();
    return true;
}
SE_BIND_METHOD(SocketIO_disconnect, s_socketIOClass)

static bool SocketIO_on(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        printArgc(__FILE__, __LINE__, args.size(), 2);
        return false;
    }
    std::string eventName;
    if (!jsb_value_to_std_string(args[0], &eventName)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "SocketIO_on", "Converting eventName failed!");
        return false;
    }
    // The cast relies on SocketIO_connect, which gives each client it wraps a delegate of this
    // class. The script object's own reference keeps the delegate valid here even after onClose
    // has dropped the connection's.
    auto* delegate = static_cast<JSB_SocketIODelegate*>(client->getDelegate());
    delegate->setCallback(eventName, args[1], s.thisObject());
    // Ties the function's lifetime to the SocketIO object. Nothing here undoes it when a handler
    // is replaced, so earlier functions stay children as well.
    if (args[1].isObject()) s.thisObject()->retainChild(args[1].asObject());
    return true;
}
SE_BIND_METHOD(SocketIO_on, s_socketIOClass)

static bool SocketIO_getTag(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    s.rval().assignString(client->getTag());
    return true;
}
SE_BIND_PROP_GET(SocketIO_getTag, s_socketIOClass)

static bool SocketIO_setTag(se::State& s) {
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    // A string only; other values are not converted.
    SE_CHECK_NEW_VALUE(!args.empty() && args[0].isString());
    client->setTag(args[0].asString().c_str());
    return true;
}
SE_BIND_PROP_SET(SocketIO_setTag, s_socketIOClass)

bool register_socketio(se::Object* global) {
    // Registered without a parent class and without a constructor callback: usable instances come
    // from the static "connect", which attaches the client.
    se::Class* cls = se::Class::create("SocketIO", global, nullptr, nullptr);
    if (!cls) return false;
    cls->defineFinalizeFunction(SE_FRAME(SocketIO_finalize));
    cls->defineProperty("tag", SE_FRAME(SocketIO_getTag), SE_FRAME(SocketIO_setTag));
    cls->addInstanceFunction("send", SE_FRAME(SocketIO_send));
    cls->addInstanceFunction("emit", SE_FRAME(SocketIO_emit));
    cls->addInstanceFunction("disconnect", SE_FRAME(SocketIO_disconnect));
    cls->addInstanceFunction("on", SE_FRAME(SocketIO_on));
    cls->install();
    NativeClassRegistry::emplace(typeid(SIOClient).name(), cls);
    se::Value constructor;
    // "connect" and "close" are static, so they go on the constructor object, read back from the
    // global by name after install. If the lookup fails they are left out and registration still
    // succeeds.
    if (global->getProperty("SocketIO", &constructor) && constructor.isObject()) {
        constructor.asObject()->setFunctionProperty("connect", SE_FRAME(SocketIO_connect));
        constructor.asObject()->setFunctionProperty("close", SE_FRAME(SocketIO_close));
    }
    s_socketIOClass = cls;
    // The script engine's end (a restart or the application's end), after
    // the finalizers have disconnected every client: the transports' closes
    // would come through a queue that is cleared or gone, leaving the
    // connections and their real-time holds behind, so they end here.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] { SocketIO::abandonAll(); });
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
