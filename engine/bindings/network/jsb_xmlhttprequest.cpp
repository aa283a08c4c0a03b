// The global XMLHttpRequest class over engine::XMLHttpRequest. The native
// object's event callbacks call the script object's handler property of the
// same name, read at the moment of the event; the script object is rooted
// while a request is in flight (from "onloadstart" to "onloadend"), once
// however often it was sent meanwhile, so a request whose script object is
// otherwise unreachable still reaches its handlers, and is collected after
// its end like any other object. A send the object's state refuses (not
// opened, open refused, after an abort, a time-out or a completed request,
// or while a request is in flight) throws an InvalidStateError, as in a
// browser: it calls no handler and roots nothing.
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/foundation/Data.h"
#include "engine/network/XMLHttpRequest.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/JscName.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstdio>
#include <memory>
#include <typeinfo>

using engine::XMLHttpRequest;

namespace {

// Null until register_xmlhttprequest stores the class as one of its last steps. The binding frames
// below are given this variable, and each body then takes its engine object from the script
// object's private data, which the constructor fills. Scripts come in through those frames; events
// go back out through the lambdas the constructor hangs on the native object.
se::Class* s_xhrClass = nullptr;

// Path of every event back into script. An exception still pending from earlier work is dropped
// first, so that it isn't taken for one of the handler's.
void callScriptHandler(se::Object* object, const char* name) {
    se::ScriptEngine::getInstance()->discardPendingException();
    object->callFunctionProperty(name);
}

// The caller passes its own __FILE__ and __LINE__, since those macros written here would name this
// helper instead of the method that was called wrongly.
void printArgc(const char* file, int line, size_t received, const char* expecting) {
    std::fprintf(stderr, "[ERROR] (%s, %d): wrong number of arguments: %d, was expecting %s\n", file, line,
                 int(received), expecting);
    std::fflush(stderr);
}

// Runs when the ArrayBuffer made by lendToArrayBuffer lets its bytes go. It deletes only the
// heap-held shared_ptr; the bytes themselves go with the last owner, which may still be the
// request.
void releaseLentBody(void*, void* context) {
    delete static_cast<std::shared_ptr<const engine::network::ResponseBytes>*>(context);
}

// An ArrayBuffer over the body's own bytes, which stay alive until both the
// buffer and the request let go of them.
se::Object* lendToArrayBuffer(std::shared_ptr<const engine::network::ResponseBytes> body) {
    // Address and length are read before the move below, which leaves body empty. Moving the
    // shared_ptr doesn't move the bytes, so the address stays good for as long as owner exists.
    // The const_cast is there because the buffer takes a writable pointer.
    void* bytes = const_cast<char*>(body->data());
    const size_t length = body->size();
    // The owner lives on the heap because the buffer's release callback carries a single context
    // pointer; releaseLentBody gets it back and deletes it.
    auto* owner = new std::shared_ptr<const engine::network::ResponseBytes>(std::move(body));
    return se::Object::createArrayBufferTakingBytes(bytes, length, releaseLentBody, owner);
}

// Called by the finalizer. The lambdas hold plain pointers to the script object, and the native
// object can outlive it when others hold counts of it, so a late event must find nothing to call.
// A callback added in the constructor has to be cleared here too.
void clearCallbacks(XMLHttpRequest* xhr) {
    xhr->onloadstart = nullptr;
    xhr->onload = nullptr;
    xhr->onloadend = nullptr;
    xhr->onreadystatechange = nullptr;
    xhr->onabort = nullptr;
    xhr->onerror = nullptr;
    xhr->ontimeout = nullptr;
}

} // namespace

// Makes the native request and ties it to the script object in both directions: private data leads
// from script to native, the lambdas from native to script. The count that comes with new belongs
// to the script object until XMLHttpRequest_finalize gives it up. Script arguments are not looked
// at.
static bool XMLHttpRequest_constructor(se::State& s) {
    auto* xhr = new (std::nothrow) XMLHttpRequest;
    if (!xhr) return false;
    se::Object* object = s.thisObject();
    object->setPrivateData(xhr);
    // Whether the object is rooted for a request in flight. A send while one
    // is in flight (its answer never reaches the script) takes no second root.
    auto inFlight = std::make_shared<bool>(false);
    // The finalizer clears these before the script object goes away.
    xhr->onloadstart = [object, inFlight] {
        // Rooted before the handler runs, so the object is already held during "onloadstart". If a
        // second start arrives before the end, the flag is still true and no root is added: two
        // starts and one end make one root and one unroot.
        if (!*inFlight) object->root();
        *inFlight = true;
        callScriptHandler(object, "onloadstart");
    };
    // Both lambdas copy the shared_ptr, so they see the same flag; a plain bool captured by value
    // would give each its own. Here xhr is a plain pointer, as a counted one would make the
    // request keep itself alive through its own callback.
    xhr->onloadend = [object, xhr, inFlight] {
        // The body stays with the request until its object is collected,
        // which a script that never reads it would not bring about.
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // The body's size is reported before the handler runs, while the request still holds the
        // answer that has just ended; the handler might open it anew.
        engine->addNativeMemory(xhr->responseBytesHeld());
        engine->reportNativeMemory();
        // A handler that sends again starts a new flight, with its own root.
        const bool rooted = *inFlight;
        *inFlight = false;
        // The flag is already false here. If the handler sends again and "onloadstart" comes
        // during this call, that start adds a second root, the unroot below removes the first, and
        // one root remains for the new flight.
        callScriptHandler(object, "onloadend");
        // Comes last, since the root may be all that keeps the object alive while its handler
        // runs. An end without a start finds rooted false and leaves the root count alone.
        if (rooted) object->unroot();
    };
    xhr->onload = [object] { callScriptHandler(object, "onload"); };
    xhr->onreadystatechange = [object] { callScriptHandler(object, "onreadystatechange"); };
    xhr->onabort = [object] { callScriptHandler(object, "onabort"); };
    xhr->onerror = [object] { callScriptHandler(object, "onerror"); };
    xhr->ontimeout = [object] { callScriptHandler(object, "ontimeout"); };
    return true;
}
SE_BIND_CTOR(XMLHttpRequest_constructor, s_xhrClass)

static bool XMLHttpRequest_finalize(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    // Not flushed: a collection finalizes requests by the thousand, and a
    // write per line cost more than the rest of the finalizer.
    std::printf("XMLHttpRequest_finalize, %p ... \n", static_cast<void*>(xhr));
    // Must come before the count is given up: if others still hold the request, it goes on living
    // and could otherwise call into a finalized script object.
    clearCallbacks(xhr);
    // When the script object's count is the last one, it is left to the autorelease pool, so the
    // request isn't destroyed in the middle of finalization. With other holders a plain release
    // can't destroy it.
    if (xhr->getReferenceCount() == 1) xhr->autorelease();
    else xhr->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(XMLHttpRequest_finalize)

static bool XMLHttpRequest_open(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    // Method and URL are required; further arguments, such as a browser's async flag, are accepted
    // and ignored.
    if (args.size() < 2) {
        printArgc(__FILE__, __LINE__, args.size(), ">=2");
        return false;
    }
    std::string method, url;
    if (!jsb_value_to_std_string(args[0], &method)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "XMLHttpRequest_open", "args[0] isn't a string.");
        return false;
    }
    if (!jsb_value_to_std_string(args[1], &url)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "XMLHttpRequest_open", "args[1] isn't a string.");
        return false;
    }
    // The native answer becomes the script's return value, so a refused open shows as false and
    // not as an exception. A send after it is then turned away by canSend.
    s.rval().assignBool(xhr->open(method, url));
    return true;
}
SE_BIND_METHOD(XMLHttpRequest_open, s_xhrClass)

static bool XMLHttpRequest_abort(se::State& s) {
    static_cast<XMLHttpRequest*>(s.nativeThisObject())->abort();
    return true;
}
SE_BIND_METHOD(XMLHttpRequest_abort, s_xhrClass)

namespace {

// Set by a send body that refused the object's state; its frame throws.
bool s_sendRefused = false;

// An Error named "InvalidStateError" (code 11), as a browser's DOMException.
JSValueRef invalidStateError(JSContextRef ctx, const char* message) {
    // Builds the error that XMLHttpRequest_send_frame throws, with the message as the Error
    // constructor's one argument.
    JSValueRef text = JSValueMakeString(ctx, se::JscName(message));
    JSObjectRef error = JSObjectMakeError(ctx, 1, &text, nullptr);
    // Without an error object the caller still throws, with undefined as the thrown value.
    if (!error) return JSValueMakeUndefined(ctx);
    JSValueRef ignored = nullptr;
    // An own "name" hides the one inherited from Error.prototype, so the error prints as
    // "InvalidStateError: ..." and scripts can test error.name. A failure to define it is ignored:
    // the error is still worth throwing without the field.
    se::detail::defineOwnProperty(ctx, error, se::JscName("name"),
                                  JSValueMakeString(ctx, se::JscName("InvalidStateError")), &ignored, /*hidden=*/true);
    ignored = nullptr;
    se::detail::defineOwnProperty(ctx, error, se::JscName("code"), JSValueMakeNumber(ctx, 11), &ignored, true);
    return error;
}

} // namespace

static bool XMLHttpRequest_send(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    // The state is tested before the arguments, so a send in the wrong state throws even if its
    // body is of an unsupported type. It returns true because the refusal isn't a failed call; the
    // flag tells the frame to throw.
    if (!xhr->canSend()) {
        s_sendRefused = true;
        return true;
    }
    const se::ValueArray& args = s.args();
    // send(), send(null) and send(undefined) all start the request without setting a body here.
    if (args.empty() || args[0].isNullOrUndefined()) {
        xhr->sendRequest();
        return true;
    }
    const se::Value& body = args[0];
    if (body.isString()) {
        // The size is passed along with the pointer, so the body's length doesn't depend on a
        // terminating zero.
        const std::string& text = body.asString();
        xhr->setRequestBody(text.data(), text.size());
        xhr->sendRequest();
        return true;
    }
    // Only typed arrays and ArrayBuffers are taken as objects. Any other object, a plain {} or an
    // array for instance, is reported and nothing is sent; it isn't turned into text or JSON.
    if (body.isObject()) {
        se::Object* object = body.asObject();
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (object->isTypedArray()) {
            if (!object->getTypedArrayBytes(&bytes, &length)) {
                std::fprintf(stderr, "[ERROR] (%s, %d): Failed to get data of TypedArray!\n", __FILE__, __LINE__);
                return false;
            }
        } else if (object->isArrayBuffer()) {
            if (!object->getArrayBufferBytes(&bytes, &length)) {
                std::fprintf(stderr, "[ERROR] (%s, %d): Failed to get data of ArrayBufferObject!\n", __FILE__,
                             __LINE__);
                return false;
            }
        } else {
            std::fprintf(stderr, "[ERROR] (%s, %d): args[0] isn't a typed array or an array buffer\n", __FILE__,
                         __LINE__);
            return false;
        }
        // The bytes belong to the script's buffer, which may be changed or collected once this
        // call returns, so the request is given a copy.
        engine::Data data;
        data.copy(bytes, int64_t(length));
        xhr->send(data);
        return true;
    }
    // Reached by values that are neither null, undefined, string nor object. Numbers and booleans
    // are named in the message, the rest appear as UNKNOWN, and the request isn't started.
    const char* type = body.isNumber() ? "number" : body.isBoolean() ? "boolean" : "UNKNOWN";
    std::fprintf(stderr, "[ERROR] (%s, %d): args[0] type: %s isn't supported!\n", __FILE__, __LINE__, type);
    return false;
}
// The frames never throw; this one does for a refused send.
static JSValueRef XMLHttpRequest_send_frame(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                                            const JSValueRef argv[], JSValueRef* exception) {
    // Takes the place of the frame SE_BIND_METHOD makes for the other methods, because it needs
    // the exception out-parameter. Registration still reaches it through
    // SE_FRAME(XMLHttpRequest_send).
    static constexpr se::BindingSite site{"XMLHttpRequest_send", __FILE__, __LINE__};
    // Handlers a started send calls may send too: each call reads only its own refusal.
    s_sendRefused = false;
    // Runs the body, and with it any handlers the send calls directly. Those may enter this frame
    // again before the call returns.
    JSValueRef result =
        se::frame::callMethod(ctx, thisObject, argc, argv, s_xhrClass, XMLHttpRequest_send, site, exception);
    if (!s_sendRefused) return result;
    // Cleared before returning, for the sake of an outer send. Say a started send calls a handler
    // that sends again: the inner call sets the flag, reads it and clears it here, so the outer
    // one finds false and returns normally. Left set, it would make the outer send throw as well.
    s_sendRefused = false;
    *exception = invalidStateError(ctx, "send: the request must be opened and not yet sent");
    return JSValueMakeUndefined(ctx);
}

static bool XMLHttpRequest_setRequestHeader(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        printArgc(__FILE__, __LINE__, args.size(), ">=2");
        return false;
    }
    std::string name, value;
    jsb_value_to_std_string(args[0], &name);
    jsb_value_to_std_string(args[1], &value);
    xhr->setRequestHeader(name, value);
    return true;
}
SE_BIND_METHOD(XMLHttpRequest_setRequestHeader, s_xhrClass)

static bool XMLHttpRequest_getAllResponseHeaders(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    return jsb_std_string_to_value(xhr->getAllResponseHeaders(), &s.rval());
}
SE_BIND_METHOD(XMLHttpRequest_getAllResponseHeaders, s_xhrClass)

static bool XMLHttpRequest_getResonpseHeader(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        printArgc(__FILE__, __LINE__, 0, "> 0");
        return false;
    }
    std::string name;
    jsb_value_to_std_string(args[0], &name);
    return jsb_std_string_to_value(xhr->getResponseHeader(name), &s.rval());
}
SE_BIND_METHOD(XMLHttpRequest_getResonpseHeader, s_xhrClass)

static bool XMLHttpRequest_overrideMimeType(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    // A missing or non-string argument is passed over without a report, and the earlier override
    // stays.
    if (!args.empty() && args[0].isString()) xhr->setOverrideMimeType(args[0].asString());
    return true;
}
SE_BIND_METHOD(XMLHttpRequest_overrideMimeType, s_xhrClass)

static bool XMLHttpRequest_getMIMEType(se::State& s) {
    return jsb_std_string_to_value(static_cast<XMLHttpRequest*>(s.nativeThisObject())->getMimeType(), &s.rval());
}
SE_BIND_PROP_GET(XMLHttpRequest_getMIMEType, s_xhrClass)

static bool XMLHttpRequest_getReadyState(se::State& s) {
    // Scripts see the enumerator's number, so the values of ReadyState are part of the script
    // interface and can't be reordered freely.
    s.rval().assignInt32(int32_t(static_cast<XMLHttpRequest*>(s.nativeThisObject())->getReadyState()));
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getReadyState, s_xhrClass)

static bool XMLHttpRequest_getStatus(se::State& s) {
    s.rval().assignInt32(static_cast<XMLHttpRequest*>(s.nativeThisObject())->getStatus());
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getStatus, s_xhrClass)

static bool XMLHttpRequest_getStatusText(se::State& s) {
    return jsb_std_string_to_value(static_cast<XMLHttpRequest*>(s.nativeThisObject())->getStatusText(), &s.rval());
}
SE_BIND_PROP_GET(XMLHttpRequest_getStatusText, s_xhrClass)

static bool XMLHttpRequest_getResponseText(se::State& s) {
    // Asks for neither state nor response type, unlike "response" below, which answers null for
    // types other than text until the request is done.
    return jsb_std_string_to_value(static_cast<XMLHttpRequest*>(s.nativeThisObject())->getResponseText(),
                                   &s.rval());
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponseText, s_xhrClass)

static bool XMLHttpRequest_getResponseXML(se::State& s) {
    // No XML document is ever built, so this is null whatever the server sent.
    s.rval().assignNull();
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponseXML, s_xhrClass)

static bool XMLHttpRequest_getResponse(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    using Type = XMLHttpRequest::ResponseType;
    Type type = xhr->getResponseType();
    // Text is answered before the state test, so a script may read whatever text there is while
    // the request is still running. The other types need the whole body and wait for DONE.
    if (type == Type::TEXT) return jsb_std_string_to_value(xhr->getResponseText(), &s.rval());
    if (xhr->getReadyState() != XMLHttpRequest::ReadyState::DONE) {
        s.rval().assignNull();
        return true;
    }
    if (type == Type::ARRAY_BUFFER) {
        bool sharedBefore = false;
        // The call also tells whether the bytes were shared before. With a 4 MB body, the first
        // read lends those 4 MB without copying and sets nothing aside; a second read finds
        // sharedBefore true and copies 4 MB into its own buffer. An empty body takes the copying
        // path even the first time.
        std::shared_ptr<const engine::network::ResponseBytes> data = xhr->shareResponseData(&sharedBefore);
        // The first read lends the body itself; every read still gives a new
        // ArrayBuffer, so later ones copy the shared bytes.
        se::Object* buffer = sharedBefore || data->empty() ? se::Object::createArrayBuffer(data->data(), data->size())
                                                           : lendToArrayBuffer(std::move(data));
        if (!buffer) {
            s.rval().assignNull();
            return true;
        }
        // The result takes the object before dropReference gives up this function's own reference;
        // the other way round, nothing might hold the buffer in between. The false means that the
        // value adds no root.
        s.rval().assignObject(buffer, false);
        buffer->dropReference();
        return true;
    }
    if (type == Type::JSON) {
        // Parsed anew at each read, so two reads give separate objects and a change made to one
        // doesn't show in the next. A script that reads it often should keep the result. If no
        // object comes of the text, the answer is null, not an exception.
        se::Object* parsed = se::Object::createFromJSON(xhr->getResponseText());
        if (!parsed) {
            s.rval().assignNull();
            return true;
        }
        s.rval().assignObject(parsed, false);
        parsed->dropReference();
        return true;
    }
    se::frame::printPrecondition(__FILE__, __LINE__, "XMLHttpRequest_getResponse", "Invalid response type");
    return false;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponse, s_xhrClass)

static bool XMLHttpRequest_getTimeout(se::State& s) {
    // Handed over as a double, the form of script numbers, which holds whole milliseconds exactly
    // up to 2^53.
    s.rval().assignDouble(double(static_cast<XMLHttpRequest*>(s.nativeThisObject())->getTimeout()));
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getTimeout, s_xhrClass)

static bool XMLHttpRequest_setTimeout(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    uint64_t ms = 0;
    if (s.args().empty() || !jsb_value_to_ulong(s.args()[0], &ms)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "XMLHttpRequest_setTimeout", "args[0] isn't a number");
        return false;
    }
    // Only a warning: the value is still set below. 30 is reported and used, 50 is used silently.
    if (ms < 50) {
        std::fprintf(stderr,
                     "The timeout value (%lu ms) is too small, please note that timeout unit is milliseconds!",
                     static_cast<unsigned long>(ms));
        std::fflush(stderr);
    }
    xhr->setTimeout(ms);
    return true;
}
SE_BIND_PROP_SET(XMLHttpRequest_setTimeout, s_xhrClass)

static bool XMLHttpRequest_getResponseType(se::State& s) {
    using Type = XMLHttpRequest::ResponseType;
    // The strings match those XMLHttpRequest_setResponseType accepts for the same types; a type
    // added to one needs its name in the other.
    switch (static_cast<XMLHttpRequest*>(s.nativeThisObject())->getResponseType()) {
    case Type::TEXT: s.rval().assignString("text"); break;
    case Type::ARRAY_BUFFER: s.rval().assignString("arraybuffer"); break;
    case Type::JSON: s.rval().assignString("json"); break;
    default: s.rval().assignUndefined(); break;
    }
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponseType, s_xhrClass)

static bool XMLHttpRequest_setResponseType(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    std::string name;
    if (s.args().empty() || !jsb_value_to_std_string(s.args()[0], &name)) {
        se::frame::printPrecondition(__FILE__, __LINE__, "XMLHttpRequest_setResponseType",
                                     "args[0] couldn't be converted to string!");
        return false;
    }
    using Type = XMLHttpRequest::ResponseType;
    // Names are compared exactly, so "JSON" is refused although "json" is accepted. A refused name
    // leaves the earlier type in place.
    if (name == "text") xhr->setResponseType(Type::TEXT);
    else if (name == "arraybuffer") xhr->setResponseType(Type::ARRAY_BUFFER);
    else if (name == "json") xhr->setResponseType(Type::JSON);
    else if (name == "document") xhr->setResponseType(Type::DOCUMENT);
    else {
        se::frame::printPrecondition(__FILE__, __LINE__, "XMLHttpRequest_setResponseType",
                                     "The response type isn't supported!");
        return false;
    }
    return true;
}
SE_BIND_PROP_SET(XMLHttpRequest_setResponseType, s_xhrClass)

static bool XMLHttpRequest_getWithCredentials(se::State&) {
    // Each read prints the notice and assigns no result. The property is registered without a
    // setter.
    std::printf("XMLHttpRequest.withCredentials isn't implemented on JSB!");
    std::fflush(stdout);
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getWithCredentials, s_xhrClass)

bool register_xmlhttprequest(se::Object* global) {
    // The "on..." handlers are not defined on the class: they are ordinary properties a script
    // puts on its object, looked up by name in callScriptHandler.
    se::Class* cls = se::Class::create("XMLHttpRequest", global, nullptr, SE_FRAME(XMLHttpRequest_constructor));
    if (!cls) return false;
    cls->defineFinalizeFunction(SE_FRAME(XMLHttpRequest_finalize));
    cls->addInstanceFunction("open", SE_FRAME(XMLHttpRequest_open));
    cls->addInstanceFunction("abort", SE_FRAME(XMLHttpRequest_abort));
    cls->addInstanceFunction("send", SE_FRAME(XMLHttpRequest_send));
    cls->addInstanceFunction("setRequestHeader", SE_FRAME(XMLHttpRequest_setRequestHeader));
    cls->addInstanceFunction("getAllResponseHeaders", SE_FRAME(XMLHttpRequest_getAllResponseHeaders));
    // The quoted name is what scripts call; the C++ name beside it only picks the frame, and the
    // two need not be spelled alike.
    cls->addInstanceFunction("getResponseHeader", SE_FRAME(XMLHttpRequest_getResonpseHeader));
    cls->addInstanceFunction("overrideMimeType", SE_FRAME(XMLHttpRequest_overrideMimeType));
    cls->defineProperty("__mimeType", SE_FRAME(XMLHttpRequest_getMIMEType), nullptr);
    cls->defineProperty("readyState", SE_FRAME(XMLHttpRequest_getReadyState), nullptr);
    cls->defineProperty("status", SE_FRAME(XMLHttpRequest_getStatus), nullptr);
    cls->defineProperty("statusText", SE_FRAME(XMLHttpRequest_getStatusText), nullptr);
    cls->defineProperty("responseText", SE_FRAME(XMLHttpRequest_getResponseText), nullptr);
    cls->defineProperty("responseXML", SE_FRAME(XMLHttpRequest_getResponseXML), nullptr);
    cls->defineProperty("response", SE_FRAME(XMLHttpRequest_getResponse), nullptr);
    // This and "responseType" are the two properties with a setter; the others pass nullptr in its
    // place.
    cls->defineProperty("timeout", SE_FRAME(XMLHttpRequest_getTimeout), SE_FRAME(XMLHttpRequest_setTimeout));
    cls->defineProperty("responseType", SE_FRAME(XMLHttpRequest_getResponseType),
                        SE_FRAME(XMLHttpRequest_setResponseType));
    cls->defineProperty("withCredentials", SE_FRAME(XMLHttpRequest_getWithCredentials), nullptr);
    // Members are added before this call, which puts the finished class in place; a new method or
    // property belongs above it.
    cls->install();
    // Filed under the native type's name, so that the script class can be looked up from a native
    // XMLHttpRequest.
    NativeClassRegistry::emplace(typeid(XMLHttpRequest).name(), cls);
    s_xhrClass = cls;
    // Requests still running when the script engine is cleaned call no
    // handler of the old one.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { XMLHttpRequest::markAllDiscardedByReset(); });
    // An exception left over from defining the class is dropped here, so it doesn't surface in
    // whatever the engine runs next.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
