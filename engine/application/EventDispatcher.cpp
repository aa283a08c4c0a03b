/*
 * Carries native events to two kinds of receivers: script functions looked up by name, and native
 * listeners kept in a map by event name. Touch and tick dispatch share file-level script objects
 * that are made on first use, reused by later calls and given up in destroy, after which the next
 * dispatch builds them again. The listener map is separate from these: destroy leaves it alone, so
 * native registrations outlive a script engine.
 */
#include "engine/application/EventDispatcher.h"

#include "engine/bindings/core/jsb_global.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

struct ListenerRecord {
    EventDispatcher::Listener function;
    uint32_t id;
};

se::Value s_tickVal;
// Grows to the largest batch seen and shrinks only in destroy. Each entry holds one root and one
// reference, both given back there.
std::vector<se::Object*> s_jsTouchObjPool;
se::Object* s_jsTouchObjArray = nullptr;
std::chrono::nanoseconds (*s_now)() = nullptr;
// One counter serves all event names, so an id is not reused under another name. It starts at 1.
uint32_t s_nextListenerId = 1;

// Built on first call, so a listener can be added even during static initialisation.
std::unordered_map<std::string, std::vector<ListenerRecord>>& listeners() {
    static std::unordered_map<std::string, std::vector<ListenerRecord>> map = [] {
        std::unordered_map<std::string, std::vector<ListenerRecord>> m;
        m.max_load_factor(1.0f);
        return m;
    }();
    return map;
}

// The namespace object the scripts' event functions live on: the one the
// global functions made; without them (an engine started bare), the global
// "jsb" of the moment.
bool readJsbFunction(const char* name, se::Value* out) {
    if (se::Object* jsb = jsb_get_jsb_object()) return jsb->getProperty(name, out);
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value jsb;
    if (!global || !global->getProperty("jsb", &jsb) || !jsb.isObject()) return false;
    return jsb.asObject()->getProperty(name, out);
}

const char* touchFunctionName(TouchEvent::Type type) {
    switch (type) {
    case TouchEvent::Type::BEGAN: return "onTouchStart";
    case TouchEvent::Type::MOVED: return "onTouchMove";
    case TouchEvent::Type::ENDED: return "onTouchEnd";
    case TouchEvent::Type::CANCELLED: return "onTouchCancel";
    }
    return "onTouchStart";
}

bool engineValid() {
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    return se && se->isValid();
}

} // namespace

void EventDispatcher::init() {
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { EventDispatcher::destroy(); });
}

void EventDispatcher::destroy() {
    // Undoes, for each object, the root taken in dispatchTouchEvent and the reference that came
    // with its creation.
    for (se::Object* obj : s_jsTouchObjPool) {
        obj->unroot();
        obj->dropReference();
    }
    s_jsTouchObjPool.clear();
    if (s_jsTouchObjArray) {
        s_jsTouchObjArray->unroot();
        s_jsTouchObjArray->dropReference();
        s_jsTouchObjArray = nullptr;
    }
    // Undefined is what makes the next tick look "gameTick" up again, in the engine running then.
    s_tickVal.assignUndefined();
}

void EventDispatcher::dispatchTouchEvent(const TouchEvent& touchEvent) {
    if (!engineValid()) return;
    [[maybe_unused]] se::ScriptCallScope scope;
    if (!s_jsTouchObjArray) {
        s_jsTouchObjArray = se::Object::newArrayObject(0);
        if (!s_jsTouchObjArray) return;
        s_jsTouchObjArray->root();
    }
    // The array is shared by all batches, so it is cut to this one: after three touches, a batch
    // of one must not still show the other two.
    s_jsTouchObjArray->setArrayLength(uint32_t(touchEvent.touches.size()));
    uint32_t i = 0;
    for (const TouchInfo& touch : touchEvent.touches) {
        static const char* const kFields[] = {"identifier", "clientX", "clientY", "pageX", "pageY"};
        const se::Value values[] = {se::Value(touch.index), se::Value(touch.x), se::Value(touch.y), se::Value(touch.x),
                                    se::Value(touch.y)};
        // A new pooled touch is made with its fields its own; one made
        // before is refilled by [[Set]]s of those fields (one call each way).
        if (i == s_jsTouchObjPool.size()) {
            se::Object* obj = se::Object::newRecord(5, kFields, values);
            if (!obj) return;
            obj->root();
            s_jsTouchObjPool.push_back(obj);
        } else {
            s_jsTouchObjPool[i]->setProperties(5, kFields, values);
        }
        s_jsTouchObjArray->setArrayElement(i, se::Value(s_jsTouchObjPool[i]));
        ++i;
    }
    se::Value func;
    if (readJsbFunction(touchFunctionName(touchEvent.type), &func) && !func.isNullOrUndefined() &&
        func.isObject()) {
        se::ValueArray args;
        args.emplace_back(s_jsTouchObjArray);
        func.asObject()->call(args, nullptr);
    }
}

void EventDispatcher::dispatchTickEvent(float /*dt*/) {
    if (!engineValid()) return;
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    [[maybe_unused]] se::ScriptCallScope scope;
    // Looked up each frame only while still undefined. Once found it is kept, so a script that
    // assigns a new "gameTick" later is not noticed until destroy.
    if (s_tickVal.isUndefined()) {
        se->getGlobalObject()->getProperty("gameTick", &s_tickVal);
    }
    std::chrono::nanoseconds now = s_now ? s_now() : se->now();
    // The start is a reading inside its turn; a frame held to real time can
    // come before it on virtual time.
    auto micros = std::max<int64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - se->getStartTime()).count(), 0);
    if (s_tickVal.isObject()) {
        // One argument, reused frame to frame: the frame allocates nothing.
        static se::ValueArray args(1);
        // Whole microseconds become fractional milliseconds: 16,666,667 ns is cut to 16,666 us and
        // passed as about 16.666.
        args[0].assignDouble(double(micros) * 0.001);
        s_tickVal.asObject()->call(args, nullptr);
    }
}

void EventDispatcher::dispatchOnHideEvent() {
    if (!engineValid()) return;
    // Native listeners run before the script's handler, here and in dispatchOnShowEvent.
    dispatchCustomEvent(CustomEvent("event_come_to_background"));
    callJsbFunction("onHide");
}

void EventDispatcher::dispatchOnShowEvent() {
    if (!engineValid()) return;
    dispatchCustomEvent(CustomEvent("event_come_to_foreground"));
    callJsbFunction("onShow");
}

// Calls native listeners only, so it does not check the script engine itself.
void EventDispatcher::dispatchCustomEvent(const CustomEvent& event) {
    auto it = listeners().find(event.name);
    if (it == listeners().end()) return;
    // A copy: a listener may add or remove listeners.
    std::vector<ListenerRecord> chain = it->second;
    // The copy fixes who hears this event: a listener removed by an earlier one is still called,
    // and one added now waits for the next event.
    for (const ListenerRecord& record : chain) record.function(event);
}

void EventDispatcher::callJsbFunction(const std::string& name) {
    if (!engineValid()) return;
    [[maybe_unused]] se::ScriptCallScope scope;
    se::Value func;
    if (readJsbFunction(name.c_str(), &func) && func.isObject() && func.asObject()->isFunction()) {
        func.asObject()->call(se::EmptyValueArray, nullptr);
    }
}

uint32_t EventDispatcher::addCustomEventListener(const std::string& eventName, const Listener& listener) {
    uint32_t id = s_nextListenerId++;
    listeners()[eventName].push_back({listener, id});
    return id;
}

void EventDispatcher::removeCustomEventListener(const std::string& eventName, uint32_t id) {
    auto it = listeners().find(eventName);
    if (it == listeners().end()) return;
    std::erase_if(it->second, [id](const ListenerRecord& r) { return r.id == id; });
    // Drops the name with its last listener, so the map holds no empty lists. A dispatch in
    // progress walks its own copy and is not disturbed.
    if (it->second.empty()) listeners().erase(it);
}

void EventDispatcher::setClockForTesting(std::chrono::nanoseconds (*now)()) { s_now = now; }

size_t EventDispatcher::touchPoolSize() { return s_jsTouchObjPool.size(); }

} // namespace engine
