#pragma once
// Own properties only where the engine builds the object. What the engine
// makes and hands to scripts (touches and the touch list, socket events,
// image records, WebGL answers, value trees, skeletal records, DragonBones
// lists) has its values as its own data properties, as a browser builds what
// it hands to scripts (CreateDataProperty): no accessor a script or library
// put on Object.prototype or Array.prototype takes one, and a key
// "__proto__" is a key. What a script hands in (a point to receive a hit, a
// socket of a script's subclass, a module's object, the global object) gets
// [[Set]]s, as a browser writes into objects it is given: its setters run,
// and a write it refuses (frozen, a getter alone, a setter that throws)
// throws in the script.
//
// JavaScriptCore's C API has no call that defines a property (its attribute
// forms still [[Set]] a name the chain holds), and each of its calls costs
// the lock and entry of the VM. So the engine makes records through small
// functions prepared at each engine start, before any script runs (nothing
// a script changes later reaches them): one object literal per list of
// names (own data properties, its shape made once), one strict function of
// [[Set]]s per list (a refused write throws), arrays through
// JSObjectMakeArray from their elements; one call each, cheaper than the
// [[Set]]s they replace. An object that exists already (a WebGL object's
// `_id`) takes its own property through Reflect.defineProperty, captured at
// start with a descriptor without prototype.
// Main thread only; not inside finalizers.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se::detail {

// At every engine start, before any script runs. False (one line) when the
// functions cannot be made; records are then made with [[Set]]s.
bool initOwnProperties(JSContextRef ctx);
// Once the context is released.
void forgetOwnProperties();

// The most names one record takes.
constexpr size_t kMostRecordNames = 16;

// A new object whose own data properties (writable, enumerable,
// configurable) are names[i] = values[i], in order, made by the literal of
// that list of names; its prototype is `prototype` (a class's), or
// Object.prototype when null. The names must live as long as the process
// (the literal is kept by their addresses). Null with *exception when it
// threw, or null when count exceeds kMostRecordNames.
JSObjectRef makeRecord(JSContextRef ctx, JSObjectRef prototype, size_t count, const JSStringRef names[],
                       const JSValueRef values[], JSValueRef* exception);
// names[i] = values[i] into object, each a strict [[Set]]: an object the
// engine refills (a pooled touch, whose fields are its own). False with
// *exception when a write was refused or a setter threw; the writes before
// it are done.
bool assignRecord(JSContextRef ctx, JSObjectRef object, size_t count, const JSStringRef names[],
                  const JSValueRef values[], JSValueRef* exception);
// A new plain object of keys chosen at run time (property lists, value
// maps, name maps, dictionaries): keys[i] (strings) = values[i] as own data
// properties; a later key of the same name replaces an earlier one.
JSObjectRef makeObject(JSContextRef ctx, size_t count, const JSValueRef keys[], const JSValueRef values[],
                       JSValueRef* exception);
// A new array of the values, each its own element.
JSObjectRef makeArray(JSContextRef ctx, size_t count, const JSValueRef values[], JSValueRef* exception);

// Values made one by one before the array or object that will hold them
// (makeArray, makeObject): kept alive meanwhile, the first ones on the
// native stack, which the collector scans (so a StagedValues lives on the
// stack), the rest protected.
class StagedValues {
public:
    explicit StagedValues(JSContextRef ctx) : _ctx(ctx) {}
    ~StagedValues();
    StagedValues(const StagedValues&) = delete;
    StagedValues& operator=(const StagedValues&) = delete;

    void push(JSValueRef value);
    size_t size() const { return _size; }
    const JSValueRef* data() const { return _heap ? _heap : _inline; }

private:
    static constexpr size_t kInline = 32;
    JSContextRef _ctx;
    size_t _size = 0;
    size_t _capacity = kInline;
    JSValueRef _inline[kInline];
    JSValueRef* _heap = nullptr;
};

// object[name] = value, a strict [[Set]] on an object a script handed in
// or owns: its setter runs; false with *exception when the object refused.
bool setStrictly(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);

// object[name] = value as an own data property (writable, configurable,
// and enumerable unless hidden) of an object the engine made before (a
// WebGL object, a class's constructor). False with *exception set when the
// definition threw, or false alone when the object refused it (frozen, not
// extensible, a non-configurable property of that name).
bool defineOwnProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                       JSValueRef* exception, bool hidden = false);
// array[index] = value, the same way: an element an engine array gains.
bool defineArrayElement(JSContextRef ctx, JSObjectRef array, unsigned index, JSValueRef value, JSValueRef* exception);

} // namespace se::detail
