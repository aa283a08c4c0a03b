/*
 * Binds a few small native classes to script so that the binding layer can be exercised from both
 * sides. A script call reaches a static function through its SE_BIND wrapper, which reads
 * arguments and the native object from se::State and writes the result back there. Counter is
 * reference counted and released by its finalizer, while Point is deleted by its finalizer if
 * NonRefNativePtrMap lists it. Constructions and finalizations leave their marks in one shared
 * record. registerSampleClasses must run first, because it fills the class pointers that the
 * bindings use.
 */
#include "SampleBoundClass.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cmath>
#include <typeinfo>

namespace sample {

// Null until registerSampleClasses sets them, and overwritten if it runs again. The bindings name
// these variables, so they read the class of the latest registration.
se::Class* counterClass = nullptr;
se::Class* limitedCounterClass = nullptr;
se::Class* pointClass = nullptr;
se::Class* bareClass = nullptr;

namespace {
Record s_record;
int s_nextId = 0;
// Static storage: no finalizer may delete it, which is why its address is not entered in
// NonRefNativePtrMap.
Point s_origin;
} // namespace

Record& record() { return s_record; }
// Ids start again at 1. A Counter that outlives the reset keeps its old id and lowers the new
// record's live count when it dies, so reset while none are alive.
void resetRecord() {
    s_record = Record();
    s_nextId = 0;
}
Point* origin() { return &s_origin; }

// The id is taken by pre-increment, so the first Counter after a reset is 1.
Counter::Counter(int v) : id(++s_nextId), value(v) { ++s_record.liveCounters; }
// Destructions are counted per id rather than flagged, so a Counter destroyed twice would show as
// 2 and one not destroyed has no entry.
Counter::~Counter() {
    ++s_record.counterDestroyed[id];
    --s_record.liveCounters;
}

} // namespace sample

using sample::Counter;
using sample::Point;

// ---- Counter (reference counted) ----

static bool js_sample_Counter_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    // An absent argument is allowed and means 0; args[0] is read only once the list is known not
    // to be empty.
    SE_CHECK_ARG(args.size() <= 1 && (args.empty() || args[0].isNumber()));
    // The nothrow form yields null when memory runs out, which the next check turns into a failed
    // call instead of a C++ exception.
    auto* counter = new (std::nothrow) Counter(args.empty() ? 0 : args[0].asInt32());
    SE_CHECK_ARG(counter);
    // No retain here: the reference the Counter is born with passes to the script object, and the
    // finalizer releases it.
    s.thisObject()->setPrivateData(counter);
    return true;
}
SE_BIND_CTOR(js_sample_Counter_constructor, sample::counterClass)

static bool js_sample_Counter_finalize(se::State& s) {
    auto& rec = sample::record();
    ++rec.finalizersRun;
    // Once false this stays false until the record is reset, so a single finalizer run outside a
    // collection remains visible however many proper ones follow.
    rec.collectingSeenInFinalizer = rec.collectingSeenInFinalizer && se::ScriptEngine::getInstance()->isGarbageCollecting();
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    // Must come before release(), which may destroy the Counter and its life member. setListener
    // hands the same life to the listener, which is how the listener is tied to this moment.
    counter->life.ownerFinalized();
    counter->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_sample_Counter_finalize)

static bool js_sample_Counter_ctor(se::State& s) { return js_sample_Counter_constructor(s); }
// Shares the constructor's body but is exposed as the instance function ctor, so it attaches a
// Counter to a script object that already exists. The finalizer is named here as well, unlike in
// the constructor's binding.
SE_BIND_SUB_CLS_CTOR(js_sample_Counter_ctor, sample::counterClass, js_sample_Counter_finalize)


static bool js_sample_Counter_add(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(s.args()[0].isNumber());
    counter->value += s.args()[0].asInt32();
    s.rval().assignInt32(counter->value);
    return true;
}
SE_BIND_METHOD(js_sample_Counter_add, sample::counterClass)

// (x, y, z): the three-number call of the benchmarks.
static bool js_sample_Counter_add3(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    SE_CHECK_ARGC(s, 3);
    SE_CHECK_ARG(args[0].isNumber() && args[1].isNumber() && args[2].isNumber());
    // The sum is formed in doubles and truncated once, toward zero: 0.5 + 0.5 + 0.5 adds 1, where
    // truncating the parts would add 0.
    counter->value += int(args[0].asDouble() + args[1].asDouble() + args[2].asDouble());
    s.rval().assignInt32(counter->value);
    return true;
}
SE_BIND_METHOD(js_sample_Counter_add3, sample::counterClass)

static bool js_sample_Counter_setCallback(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(s.args()[0].isObject() && s.args()[0].asObject()->isFunction());
    // Stored as a plain value; nothing here ties it to the script object or to life, in contrast
    // to setListener.
    counter->callback = s.args()[0];
    return true;
}
SE_BIND_METHOD(js_sample_Counter_setCallback, sample::counterClass)

static bool js_sample_Counter_fire(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    // Without a callback set the call is refused here, before asObject() is used.
    SE_CHECK_ARG(counter->callback.isObject());
    // The script's arguments go through unchanged, with no this object. The callback's result
    // becomes this call's result, and a failed callback makes this call fail too.
    return counter->callback.asObject()->call(s.args(), nullptr, &s.rval());
}
SE_BIND_METHOD(js_sample_Counter_fire, sample::counterClass)

static bool js_sample_Counter_setListener(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    SE_CHECK_ARGC(s, 1);
    // Built from the function, the script object and the Counter's life. The assignment comes
    // before the check, so a refused value has already replaced the previous listener.
    counter->listener = jsb::ScriptCallback(s.args()[0], s.thisObject(), counter->life);
    SE_CHECK_ARG(counter->listener.isSet());
    return true;
}
SE_BIND_METHOD(js_sample_Counter_setListener, sample::counterClass)

static bool js_sample_Counter_fireListener(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    // Has no check of its own, unlike fire: what happens with no listener set is decided by
    // ScriptCallback::call.
    return counter->listener.call(s.args(), &s.rval());
}
SE_BIND_METHOD(js_sample_Counter_fireListener, sample::counterClass)

// The value of another Counter: a native-pointer argument, class-checked.
static bool js_sample_Counter_valueOf(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(s.args()[0].isObject());
    // The static_cast itself verifies nothing; it is valid because nativePtrOfClass is asked for
    // counterClass, the class whose natives are Counters. A null answer is refused on the next
    // line.
    auto* other = static_cast<Counter*>(se::nativePtrOfClass(s.args()[0].asObject(), sample::counterClass));
    SE_CHECK_ARG(other);
    s.rval().assignInt32(other->value);
    return true;
}
SE_BIND_METHOD(js_sample_Counter_valueOf, sample::counterClass)

// The same through the typed conversion every binding uses.
static bool js_sample_Counter_valueOfTyped(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    Counter* other = nullptr;
    // Success of the conversion and a non-null pointer are tested separately, since the value is
    // read through other right after.
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &other) && other);
    s.rval().assignInt32(other->value);
    return true;
}
SE_BIND_METHOD(js_sample_Counter_valueOfTyped, sample::counterClass)

// Fails without a precondition line of its own.
static bool js_sample_Counter_fail(se::State&) { return false; }
SE_BIND_METHOD(js_sample_Counter_fail, sample::counterClass)

static bool js_sample_Counter_get_value(se::State& s) {
    s.rval().assignInt32(static_cast<Counter*>(s.nativeThisObject())->value);
    return true;
}
SE_BIND_PROP_GET(js_sample_Counter_get_value, sample::counterClass)

static bool js_sample_Counter_set_value(se::State& s) {
    // A property setter receives the new value as its one argument, so there is no count to check.
    SE_CHECK_NEW_VALUE(s.args()[0].isNumber());
    static_cast<Counter*>(s.nativeThisObject())->value = s.args()[0].asInt32();
    return true;
}
SE_BIND_PROP_SET(js_sample_Counter_set_value, sample::counterClass)

static bool js_sample_Counter_liveCount(se::State& s) {
    s.rval().assignInt32(sample::record().liveCounters);
    return true;
}
SE_BIND_FUNC(js_sample_Counter_liveCount)

// A second script object for the native object of the first: the
// map keeps the first object's handle, and the second retains the native.
static bool js_sample_Counter_wrapAgain(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(s.args()[0].isObject());
    auto* counter = static_cast<Counter*>(se::nativePtrOfClass(s.args()[0].asObject(), sample::counterClass));
    SE_CHECK_ARG(counter);
    se::Object* obj = se::Object::createWithClass(sample::counterClass);
    SE_CHECK_ARG(obj);
    obj->setPrivateData(counter);
    // Two script objects now share one Counter and both finalizers will release it. Without this
    // retain the second release would reach a Counter already destroyed.
    counter->retain();
    s.rval().assignObject(obj, true);
    // Not the pointer's mapped handle: nothing would ever drop it.
    obj->dropReference();
    return true;
}
SE_BIND_FUNC(js_sample_Counter_wrapAgain)

// ---- LimitedCounter (bound subclass of Counter) ----

static bool js_sample_LimitedCounter_constructor(se::State& s) {
    SE_CHECK_ARGC(s, 1);
    SE_CHECK_ARG(s.args()[0].isNumber());
    // LimitedCounter has no native type of its own: it is a plain Counter starting at 0, and the
    // script argument goes into limit, not value.
    auto* counter = new (std::nothrow) Counter(0);
    SE_CHECK_ARG(counter);
    counter->limit = s.args()[0].asInt32();
    s.thisObject()->setPrivateData(counter);
    return true;
}
SE_BIND_CTOR(js_sample_LimitedCounter_constructor, sample::limitedCounterClass)

static bool js_sample_LimitedCounter_get_limit(se::State& s) {
    s.rval().assignInt32(static_cast<Counter*>(s.nativeThisObject())->limit);
    return true;
}
SE_BIND_PROP_GET(js_sample_LimitedCounter_get_limit, sample::limitedCounterClass)

static bool js_sample_LimitedCounter_isFull(se::State& s) {
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    // Reaching the limit counts as full: with limit 3, value 2 gives false and 3 gives true. add
    // does not clamp, so the value may also lie above the limit.
    s.rval().assignBool(counter->value >= counter->limit);
    return true;
}
SE_BIND_METHOD(js_sample_LimitedCounter_isFull, sample::limitedCounterClass)

// ---- Point (not reference counted) ----

static bool js_sample_Point_constructor(se::State& s) {
    const se::ValueArray& args = s.args();
    SE_CHECK_ARGC(s, 2);
    SE_CHECK_ARG(args[0].isNumber() && args[1].isNumber());
    auto* point = new (std::nothrow) Point{args[0].asDouble(), args[1].asDouble()};
    SE_CHECK_ARG(point);
    s.thisObject()->setPrivateData(point);
    // Marks the Point as owned by its script object. The finalizer deletes only what it finds in
    // this map.
    se::NonRefNativePtrMap::emplace(point);
    return true;
}
SE_BIND_CTOR(js_sample_Point_constructor, sample::pointClass)

static bool js_sample_Point_finalize(se::State& s) {
    ++sample::record().finalizersRun;
    auto it = se::NonRefNativePtrMap::find(s.nativeThisObject());
    // The origin is not in the map, so its finalizer run is counted but nothing is deleted.
    if (it != se::NonRefNativePtrMap::end()) {
        // Erased before the delete, so the map does not hold a dangling address and another
        // finalizer for the same pointer would find nothing.
        se::NonRefNativePtrMap::erase(it);
        auto* point = static_cast<Point*>(s.nativeThisObject());
        // Keyed by address and counted while the pointer is still valid. A later Point allocated
        // at the same address adds to the same entry.
        ++sample::record().pointsDeleted[point];
        delete point;
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_sample_Point_finalize)

static bool js_sample_Point_ctor(se::State& s) { return js_sample_Point_constructor(s); }
SE_BIND_SUB_CLS_CTOR(js_sample_Point_ctor, sample::pointClass, js_sample_Point_finalize)


static bool js_sample_Point_length(se::State& s) {
    auto* p = static_cast<Point*>(s.nativeThisObject());
    SE_CHECK_ARGC(s, 0);
    s.rval().assignDouble(std::hypot(p->x, p->y));
    return true;
}
SE_BIND_METHOD(js_sample_Point_length, sample::pointClass)

static bool js_sample_Point_get_x(se::State& s) {
    s.rval().assignDouble(static_cast<Point*>(s.nativeThisObject())->x);
    return true;
}
SE_BIND_PROP_GET(js_sample_Point_get_x, sample::pointClass)

static bool js_sample_Point_set_x(se::State& s) {
    SE_CHECK_NEW_VALUE(s.args()[0].isNumber());
    static_cast<Point*>(s.nativeThisObject())->x = s.args()[0].asDouble();
    return true;
}
SE_BIND_PROP_SET(js_sample_Point_set_x, sample::pointClass)

// The singleton origin: one script object, found again through the map.
static bool js_sample_Point_origin(se::State& s) {
    if (se::Object* existing = se::Object::findByNativePtr(sample::origin())) {
        s.rval().assignObject(existing, false);
        // Gives back the reference obtained by the lookup, after the result has taken the object.
        // Keeping it would leave one more reference behind with each call.
        existing->dropReference();
        return true;
    }
    se::Object* obj = se::Object::createWithClass(sample::pointClass);
    SE_CHECK_ARG(obj);
    // Connects the script object with the static Point, so the next call finds it by address.
    // Unlike the constructor, this does not enter the pointer in NonRefNativePtrMap.
    obj->setPrivateData(sample::origin());
    // The creation reference stays with the script object until its finalizer.
    s.rval().assignObject(obj, true);
    return true;
}
SE_BIND_FUNC(js_sample_Point_origin)

// A class without constructor: `new sample.Bare()` has no native object.
static bool js_sample_Bare_poke(se::State&) { return true; }
SE_BIND_METHOD(js_sample_Bare_poke, sample::bareClass)

namespace sample {

bool registerSampleClasses(se::Object* ns) {
    // Keeps the new namespace object rooted while classes are added to it; once the holder goes,
    // the property on ns still refers to it.
    se::RootedObjectHolder sampleNs(se::Object::newPlainObject());
    ns->setProperty("sample", se::Value(sampleNs.get()));

    se::Class* cls = se::Class::create("Counter", sampleNs.get(), nullptr, SE_FRAME(js_sample_Counter_constructor));
    cls->defineProperty("value", SE_FRAME(js_sample_Counter_get_value), SE_FRAME(js_sample_Counter_set_value));
    cls->addInstanceFunction("add", SE_FRAME(js_sample_Counter_add));
    cls->addInstanceFunction("add3", SE_FRAME(js_sample_Counter_add3));
    cls->addInstanceFunction("setCallback", SE_FRAME(js_sample_Counter_setCallback));
    cls->addInstanceFunction("fire", SE_FRAME(js_sample_Counter_fire));
    cls->addInstanceFunction("setListener", SE_FRAME(js_sample_Counter_setListener));
    cls->addInstanceFunction("fireListener", SE_FRAME(js_sample_Counter_fireListener));
    cls->addInstanceFunction("valueOfCounter", SE_FRAME(js_sample_Counter_valueOf));
    cls->addInstanceFunction("valueOfCounterTyped", SE_FRAME(js_sample_Counter_valueOfTyped));
    cls->addInstanceFunction("fail", SE_FRAME(js_sample_Counter_fail));
    cls->addInstanceFunction("ctor", SE_FRAME(js_sample_Counter_ctor));
    cls->defineStaticFunction("liveCount", SE_FRAME(js_sample_Counter_liveCount));
    cls->defineStaticFunction("wrapAgain", SE_FRAME(js_sample_Counter_wrapAgain));
    cls->defineFinalizeFunction(SE_FRAME(js_sample_Counter_finalize));
    cls->install();
    // Files the class under the native type's name, after install().
    NativeClassRegistry::emplace(typeid(Counter).name(), cls);
    counterClass = cls;

    // Takes Counter's prototype as parent, so Counter has to be created first; this is how a
    // LimitedCounter inherits add and value.
    cls = se::Class::create("LimitedCounter", sampleNs.get(), counterClass->getProto(),
                            SE_FRAME(js_sample_LimitedCounter_constructor));
    // The null setter leaves limit without a way for script to assign it.
    cls->defineProperty("limit", SE_FRAME(js_sample_LimitedCounter_get_limit), nullptr);
    cls->addInstanceFunction("isFull", SE_FRAME(js_sample_LimitedCounter_isFull));
    cls->install();
    // No registry entry is made: the natives are Counters, and that type name already leads to
    // counterClass.
    limitedCounterClass = cls;

    cls = se::Class::create("Point", sampleNs.get(), nullptr, SE_FRAME(js_sample_Point_constructor));
    cls->defineProperty("x", SE_FRAME(js_sample_Point_get_x), SE_FRAME(js_sample_Point_set_x));
    cls->addInstanceFunction("length", SE_FRAME(js_sample_Point_length));
    cls->addInstanceFunction("ctor", SE_FRAME(js_sample_Point_ctor));
    cls->defineStaticFunction("origin", SE_FRAME(js_sample_Point_origin));
    cls->defineFinalizeFunction(SE_FRAME(js_sample_Point_finalize));
    cls->install();
    NativeClassRegistry::emplace(typeid(Point).name(), cls);
    pointClass = cls;

    // With a null constructor there is no native code to attach an object, which gives the case of
    // calling poke without a native this.
    cls = se::Class::create("Bare", sampleNs.get(), nullptr, nullptr);
    cls->addInstanceFunction("poke", SE_FRAME(js_sample_Bare_poke));
    cls->install();
    bareClass = cls;

    // Clears an exception left over from the definitions above, so it does not surface in whatever
    // script runs next.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}

} // namespace sample
