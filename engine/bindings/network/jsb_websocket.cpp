#include "engine/bindings/network/jsb_websocket.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/network/WebSocket.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

using engine::network::WebSocket;

namespace {

se::Class* s_webSocketClass = nullptr;
// Connections made by scripts whose onClose has not come yet; each holds
// one count of its WebSocket and one of its delegate.
std::vector<WebSocket*> s_openConnections;

// "[ERROR] (<file>, <line>): <text>" on standard error.
#define WS_REPORT_ERROR(text)                                                  \
    do {                                                                       \
        fprintf(stderr, "[ERROR] (%s, %d): %s\n", __FILE__, __LINE__, (text)); \
        fflush(stderr);                                                        \
    } while (0)

// Turns the connection's events into calls of the script object's handler
// properties ("onopen" and the others), read when the event comes. Holds one
// reference to the script object, and a root while the socket may still
// hear from its connection with a handler to hear it (as a browser keeps a
// connecting or open WebSocket with listeners): from construction, checked
// again after each event, until onClose. The connection holds one count of
// this delegate until onClose.
// A field of the socket written after its construction ("protocol" at
// "onopen"): defined on a WebSocket of the engine's own class, a [[Set]] on
// an instance of a script's subclass, whose class may keep the field its
// own way (an accessor); a refusal is reported.
bool setSocketField(se::Object* socket, const char* name, const se::Value& value) {
    JSContextRef ctx = se::ScriptEngine::getInstance()->getContext();
    se::Object* proto = s_webSocketClass ? s_webSocketClass->getProto() : nullptr;
    const bool ownClass = ctx && proto && JSObjectGetPrototype(ctx, socket->getJSObject()) == proto->getJSObject();
    return ownClass ? socket->defineOwnProperty(name, value) : socket->setProperty(name, value);
}

class JSB_WebSocketDelegate : public engine::Ref, public WebSocket::Delegate {
public:
    JSB_WebSocketDelegate() = default;

    // The new script object, rooted: its handlers are set after the
    // constructor returns.
    void setJSDelegate(se::Object* obj) {
        _JSDelegate.assignObject(obj, false);
        keep(true);
    }
    // The script object's finalizer (or the engine's end).
    void dropJSDelegate() {
        _rooted = false; // nothing roots a finalized object
        _JSDelegate.assignUndefined();
    }
    // The engine is gone: its objects with it, roots included.
    void forgetRoot() { _rooted = false; }

    void onOpen(WebSocket* ws) override {
        se::Object* wsObj = prepare(ws);
        if (!wsObj) return;
        setSocketField(wsObj, "protocol", se::Value(ws->getProtocol()));
        se::Value event = makeEvent("open", wsObj);
        callHandler("onopen", wsObj, event);
        keepWhileHeard(ws);
    }

    void onMessage(WebSocket* ws, const WebSocket::Data& data) override {
        se::Object* wsObj = prepare(ws);
        if (!wsObj) return;
        se::Value payload;
        if (data.isBinary) {
            se::Object* buffer = takeArrayBuffer(data);
            if (buffer) {
                payload.assignObject(buffer, true);
                buffer->dropReference();
            }
        } else if (!data.bytes) {
            ws->closeAsync();
        } else {
            // Exactly the text received: len counts the terminating zero,
            // and a U+0000 inside the text stays.
            const size_t length = data.len >= 1 ? size_t(data.len - 1) : 0;
            payload = se::Value(std::string(data.bytes, length));
        }
        se::Value event = payload.isUndefined() ? makeEvent("message", wsObj) : makeEvent("message", wsObj, &payload);
        callHandler("onmessage", wsObj, event);
        keepWhileHeard(ws);
    }

    void onClose(WebSocket* ws) override {
        if (se::Object* wsObj = prepare(ws)) {
            se::Value event = makeEvent("close", wsObj);
            callHandler("onclose", wsObj, event);
            se::ScriptEngine::getInstance()->getGlobalObject()->releaseChild(wsObj);
            keep(false); // nothing more comes
        } else if (!se::ScriptEngine::getInstance()->isValid()) {
            return;
        }
        // The connection's references (the engine object keeps both alive
        // until this call returns).
        forgetConnection(ws);
        ws->release();
        release();
    }

    void onError(WebSocket* ws, const int&) override {
        se::Object* wsObj = prepare(ws);
        if (!wsObj) return;
        se::Value event = makeEvent("error", wsObj);
        callHandler("onerror", wsObj, event);
        keepWhileHeard(ws);
    }

    static void forgetConnection(WebSocket* ws) {
        auto it = std::find(s_openConnections.begin(), s_openConnections.end(), ws);
        if (it != s_openConnections.end()) s_openConnections.erase(it);
    }

private:
    void keep(bool rooted) {
        if (rooted == _rooted || !_JSDelegate.isObject()) return;
        _rooted = rooted;
        if (rooted) _JSDelegate.asObject()->root();
        else _JSDelegate.asObject()->unroot();
    }

    // Kept while a handler can still hear something: "onmessage", "onerror"
    // or "onclose" while connecting or open, "onerror" or "onclose" while
    // closing. A socket nobody listens to and nobody holds is collected, and
    // its finalizer closes the connection.
    void keepWhileHeard(WebSocket* ws) {
        if (!_JSDelegate.isObject()) return;
        static const char* const kOpen[] = {"onmessage", "onerror", "onclose"};
        static const char* const kClosing[] = {"onerror", "onclose"};
        const bool closing = ws->getReadyState() == WebSocket::State::CLOSING;
        const char* const* names = closing ? kClosing : kOpen;
        const size_t count = closing ? std::size(kClosing) : std::size(kOpen);
        bool heard = false;
        for (size_t i = 0; i < count && !heard; ++i) {
            se::Value handler;
            heard = _JSDelegate.asObject()->getProperty(names[i], &handler) && handler.isObject() &&
                    handler.asObject()->isFunction();
        }
        keep(heard);
    }

    // The message's own storage becomes the ArrayBuffer's (no copy of a
    // large message); the bytes are copied when it cannot be taken.
    static se::Object* takeArrayBuffer(const WebSocket::Data& data) {
        if (data.storage && data.storage->data() == data.bytes && int64_t(data.storage->size()) == data.len) {
            if (auto* owned = new (std::nothrow) std::string(std::move(*data.storage))) {
                return se::Object::createArrayBufferTakingBytes(
                    owned->data(), owned->size(), [](void*, void* context) { delete static_cast<std::string*>(context); },
                    owned);
            }
        }
        return se::Object::createArrayBuffer(data.bytes, size_t(data.len));
    }

    // The WebSocket's script object of this engine generation, or null.
    se::Object* prepare(WebSocket* ws) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->discardPendingException();
        if (!engine->isValid()) return nullptr;
        auto it = se::NativePtrToSeObjectMap::find(ws);
        // One the collector found dead waits for its finalizer.
        if (it == se::NativePtrToSeObjectMap::end() || !it->second->isAlive()) return nullptr;
        return it->second;
    }

    // The event the engine makes: its fields its own.
    static se::Value makeEvent(const char* type, se::Object* target, const se::Value* data = nullptr) {
        static const char* const kFields[] = {"type", "target", "data"};
        const se::Value values[] = {se::Value(type), se::Value(target), data ? *data : se::Value()};
        se::Object* obj = se::Object::newRecord(data ? 3 : 2, kFields, values);
        se::Value event(obj, true); // rooted while it is used
        if (obj) obj->dropReference();
        return event;
    }

    void callHandler(const char* name, se::Object* wsObj, const se::Value& event) {
        se::Value handler;
        if (_JSDelegate.isObject() && _JSDelegate.asObject()->getProperty(name, &handler) && handler.isObject() &&
            handler.asObject()->isFunction()) {
            se::ValueArray args;
            args.push_back(event);
            handler.asObject()->call(args, wsObj);
            return;
        }
        char text[64];
        snprintf(text, sizeof text, "Can't get %s function!", name);
        WS_REPORT_ERROR(text);
    }

    se::Value _JSDelegate;
    bool _rooted = false;
};

bool WebSocket_finalize(se::State& s) {
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    if (ws->getReadyState() != WebSocket::State::CLOSED) ws->closeAsync();
    auto* delegate = static_cast<JSB_WebSocketDelegate*>(ws->getDelegate());
    if (delegate) {
        delegate->dropJSDelegate();
        delegate->release();
    }
    if (ws->getReferenceCount() == 1) {
        ws->autorelease();
    } else {
        ws->release();
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(WebSocket_finalize)

bool WebSocket_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    const size_t argc = args.size();
    if (argc < 1 || argc > 3) {
        fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d, was expecting 1<= and <=3\n", __FILE__,
                __LINE__, int(argc));
        fflush(stderr);
        return false;
    }
    std::string url;
    if (!jsb_value_to_std_string(args[0], &url)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_constructor", "Error processing url argument");
        return false;
    }
    std::vector<std::string> protocols;
    std::string caFilePath;
    if (argc >= 2) {
        const se::Value& list = args[1];
        if (list.isString()) {
            std::string protocol;
            if (!jsb_value_to_std_string(list, &protocol)) {
                se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_constructor", "Error processing protocol string");
                return false;
            }
            protocols.push_back(protocol);
        } else if (list.isObject() && list.asObject()->isArray()) {
            uint32_t length = 0;
            if (!list.asObject()->getArrayLength(&length)) {
                se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_constructor", "getArrayLength failed!");
                return false;
            }
            for (uint32_t i = 0; i < length; ++i) {
                se::Value element;
                std::string protocol;
                if (!list.asObject()->getArrayElement(i, &element) || !jsb_value_to_std_string(element, &protocol)) {
                    se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_constructor",
                                                 "Error processing protocol object");
                    return false;
                }
                protocols.push_back(protocol);
            }
        }
        if (argc == 3 && !jsb_value_to_std_string(args[2], &caFilePath)) {
            se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_constructor", "Error processing caFilePath");
            return false;
        }
    }

    auto* ws = new (std::nothrow) WebSocket();
    auto* delegate = new (std::nothrow) JSB_WebSocketDelegate();
    if (!ws || !delegate || !ws->init(*delegate, url, argc >= 2 ? &protocols : nullptr, caFilePath)) {
        if (ws) ws->release();
        if (delegate) delegate->release();
        WS_REPORT_ERROR("WebSocket init failed!");
        return false;
    }
    se::Object* obj = s.thisObject();
    delegate->setJSDelegate(obj);
    // One count each for the script object and one for the open connection.
    ws->retain();
    delegate->retain();
    s_openConnections.push_back(ws);
    // The engine's own new object: JavaScriptCore gives a script subclass's
    // instance its prototype only after this callback returns (the C API
    // passes no new.target), so the fields are defined here.
    obj->defineOwnProperty("url", args[0]);
    obj->defineOwnProperty("URL", args[0]);
    obj->defineOwnProperty("protocol", se::Value(""));
    obj->setPrivateData(ws);
    return true;
}
SE_BIND_CTOR(WebSocket_constructor, s_webSocketClass)

bool WebSocket_send(se::State& s) {
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    SE_CHECK_ARGC(s, 1);
    const se::Value& data = s.args()[0];
    if (data.isString()) {
        std::string text;
        if (!jsb_value_to_std_string(data, &text)) {
            se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_send", "Convert string failed");
            return false;
        }
        ws->send(text);
    } else if (data.isObject()) {
        se::Object* obj = data.asObject();
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (obj->isArrayBuffer()) {
            if (!obj->getArrayBufferBytes(&bytes, &length)) {
                se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_send", "getArrayBufferData failed!");
                return false;
            }
        } else if (obj->isTypedArray()) {
            if (!obj->getTypedArrayBytes(&bytes, &length)) {
                se::frame::printPrecondition(__FILE__, __LINE__, "WebSocket_send", "getTypedArrayData failed!");
                return false;
            }
        }
        // Any other object sends an empty binary message.
        ws->send(bytes, static_cast<unsigned int>(length));
    }
    // Numbers, booleans, undefined and null send nothing.
    return true;
}
SE_BIND_METHOD(WebSocket_send, s_webSocketClass)

bool WebSocket_close(se::State& s) {
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        ws->closeAsync();
    } else if (args.size() == 2) {
        int32_t code = 0;
        std::string reason;
        jsb_value_to_int32(args[0], &code);
        jsb_value_to_std_string(args[1], &reason);
        ws->closeAsync(code, reason);
    } else if (args.size() == 1 && args[0].isString()) {
        ws->closeAsync(1005, args[0].asString());
    } else if (args.size() == 1 && args[0].isNumber()) {
        ws->closeAsync(args[0].asInt32(), "no_reason");
    }
    // Kept alive by the global object until onClose, whatever was closed.
    se::ScriptEngine::getInstance()->getGlobalObject()->retainChild(s.thisObject());
    return true;
}
SE_BIND_METHOD(WebSocket_close, s_webSocketClass)

bool WebSocket_getReadyState(se::State& s) {
    s.rval().assignInt32(int32_t(static_cast<WebSocket*>(s.nativeThisObject())->getReadyState()));
    return true;
}
SE_BIND_PROP_GET(WebSocket_getReadyState, s_webSocketClass)

bool WebSocket_getBufferedAmount(se::State& s) {
    s.rval().assignUInt32(static_cast<WebSocket*>(s.nativeThisObject())->getBufferedAmount());
    return true;
}
SE_BIND_PROP_GET(WebSocket_getBufferedAmount, s_webSocketClass)

bool WebSocket_getExtensions(se::State& s) {
    s.rval().assignString(static_cast<WebSocket*>(s.nativeThisObject())->getExtensions());
    return true;
}
SE_BIND_PROP_GET(WebSocket_getExtensions, s_webSocketClass)

} // namespace

bool register_websocket(se::Object* global) {
    se::Class* cls = se::Class::create("WebSocket", global, nullptr, SE_FRAME(WebSocket_constructor));
    if (!cls) return false;
    cls->defineFinalizeFunction(SE_FRAME(WebSocket_finalize));
    cls->addInstanceFunction("send", SE_FRAME(WebSocket_send));
    cls->addInstanceFunction("close", SE_FRAME(WebSocket_close));
    cls->defineProperty("readyState", SE_FRAME(WebSocket_getReadyState), nullptr);
    cls->defineProperty("bufferedAmount", SE_FRAME(WebSocket_getBufferedAmount), nullptr);
    cls->defineProperty("extensions", SE_FRAME(WebSocket_getExtensions), nullptr);
    cls->install();

    se::Value ctor;
    if (global->getProperty("WebSocket", &ctor) && ctor.isObject()) {
        ctor.asObject()->defineOwnProperty("CONNECTING", se::Value(int32_t(WebSocket::State::CONNECTING)));
        ctor.asObject()->defineOwnProperty("OPEN", se::Value(int32_t(WebSocket::State::OPEN)));
        ctor.asObject()->defineOwnProperty("CLOSING", se::Value(int32_t(WebSocket::State::CLOSING)));
        ctor.asObject()->defineOwnProperty("CLOSED", se::Value(int32_t(WebSocket::State::CLOSED)));
    }
    NativeClassRegistry::emplace(typeid(WebSocket).name(), cls);
    s_webSocketClass = cls;
    // The script engine's end (a restart or the application's end): the
    // finalizers have asked open connections to close, but their onClose
    // would come through a queue that is cleared or gone, so the native
    // objects and their real-time holds would outlive the engine. They end
    // here instead; the old scripts hear nothing more.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] {
        std::vector<WebSocket*> open;
        open.swap(s_openConnections);
        for (WebSocket* ws : open) {
            auto* delegate = static_cast<JSB_WebSocketDelegate*>(ws->getDelegate());
            if (delegate) delegate->forgetRoot();
            ws->abandon();
            ws->release();
            if (delegate) delegate->release();
        }
    });
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
