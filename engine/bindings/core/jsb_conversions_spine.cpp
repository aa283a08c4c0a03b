// Skeletal-animation records to new script objects.

#include "engine/bindings/core/jsb_conversions.h"

#include "engine/bindings/core/jsb_conversions_detail.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/OwnProperties.h"

#include <cstring>
#include <vector>

using namespace jsb::conversions;

namespace {

// Parent chains are walked, not recursed, and cut off here so that a chain
// that loops back on itself cannot hang the conversion.
constexpr size_t kMaxParentChain = 4096;

// Null is accepted at both levels: missing bone data, or data without a name, is not a root, so
// parentChain goes on to the record's parent. The match is exact and case-sensitive, so "Root"
// does not end a chain.
bool isRoot(const spBoneData* data) { return data && data->name && strcmp(data->name, "root") == 0; }

// Null event data is a valid input and becomes a script null, also when jsb_spEvent_to_value nests
// it under "data". A null reference returned from here means something else: the object could not
// be made.
JSValueRef eventData(JSContextRef ctx, const spEventData* v) {
    if (!v) {
        return JSValueMakeNull(ctx);
    }
    ObjectBuilder obj(ctx);
    obj.cstring(name<"name">(), v->name);
    obj.number(name<"intValue">(), v->intValue);
    obj.number(name<"floatValue">(), v->floatValue);
    obj.cstring(name<"stringValue">(), v->stringValue);
    // The event's sound as data: the runtime plays nothing.
    obj.cstring(name<"audioPath">(), v->audioPath);
    obj.number(name<"volume">(), v->volume);
    obj.number(name<"balance">(), v->balance);
    return obj.result();
}

// The records from the top of v's chain down to v: the chain stops at a
// record without parent or whose bone data is named "root".
template <typename Record, typename ParentOf, typename DataOf>
bool parentChain(const Record* v, ParentOf parentOf, DataOf dataOf, std::vector<const Record*>* chain) {
    // The two accessors let one loop serve both record types: bone data is its own data, while a
    // bone reaches it through its data pointer. The root test runs before parentOf, so a record
    // named "root" stays in the chain as its top and any parent it has is ignored.
    for (const Record* r = v; r; r = isRoot(dataOf(r)) ? nullptr : parentOf(r)) {
        // The size is tested before the push, so 4096 records pass and a 4097th fails. Two records
        // that are each other's parent are pushed 2048 times each before the walk gives up.
        FAIL_IF(chain->size() >= kMaxParentChain, false, "parent chain longer than %zu", kMaxParentChain);
        // v goes in first and the top last: a hand below an arm below a root gives hand, arm,
        // root. convertChain depends on this order and walks the vector backward.
        chain->push_back(r);
    }
    return true;
}

// Converts the chain from its top down, each object taking the one above as
// "parent" (undefined for the top).
template <typename Record, typename Fill>
JSValueRef convertChain(JSContextRef ctx, const std::vector<const Record*>& chain, Fill fill) {
    // Undefined is a script value with a non-null reference, so the null test in the loop catches
    // only a failed fill and not the top's absent parent.
    JSValueRef parent = JSValueMakeUndefined(ctx);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The parent's object must exist before the child's, because a builder takes the finished
        // values of its properties. Between rounds the latest object is held by this local, where
        // the collector's stack scan finds it.
        parent = fill(*it, parent);
        if (!parent) {
            return nullptr;
        }
    }
    return parent;
}

// Each call builds new objects for the record and its whole parent chain. Converting the same
// record twice therefore gives script objects with equal contents that are not identical to each
// other.
JSValueRef boneData(JSContextRef ctx, const spBoneData* v) {
    if (!v) {
        return JSValueMakeNull(ctx);
    }
    std::vector<const spBoneData*> chain;
    if (!parentChain(v, [](const spBoneData* d) { return d->parent; }, [](const spBoneData* d) { return d; },
                     &chain)) {
        return nullptr;
    }
    return convertChain(ctx, chain, [ctx](const spBoneData* d, JSValueRef parent) -> JSValueRef {
        ObjectBuilder obj(ctx);
        obj.number(name<"index">(), d->index);
        obj.cstring(name<"name">(), d->name);
        obj.set(name<"parent">(), parent);
        obj.number(name<"length">(), d->length);
        obj.number(name<"x">(), d->x);
        obj.number(name<"y">(), d->y);
        obj.number(name<"rotation">(), d->rotation);
        obj.number(name<"scaleX">(), d->scaleX);
        obj.number(name<"scaleY">(), d->scaleY);
        obj.number(name<"shearX">(), d->shearX);
        obj.number(name<"shearY">(), d->shearY);
        // The mode goes out as its plain number, so scripts have to compare it with the native
        // numbering.
        obj.number(name<"transformMode">(), d->transformMode);
        return obj.result();
    });
}

JSValueRef bone(JSContextRef ctx, const spBone* v) {
    if (!v) {
        return JSValueMakeNull(ctx);
    }
    std::vector<const spBone*> chain;
    if (!parentChain(v, [](const spBone* b) { return b->parent; }, [](const spBone* b) { return b->data; },
                     &chain)) {
        return nullptr;
    }
    return convertChain(ctx, chain, [ctx](const spBone* b, JSValueRef parent) -> JSValueRef {
        ObjectBuilder obj(ctx);
        // Each bone converts its own data with that data's full parent chain, and nothing is
        // shared between the bones. For a leg below a hip below a root, with data linked the same
        // way, this makes three bone objects and 1 + 2 + 3 = 6 bone data objects.
        obj.set(name<"data">(), boneData(ctx, b->data));
        obj.set(name<"parent">(), parent);
        obj.number(name<"x">(), b->x);
        obj.number(name<"y">(), b->y);
        obj.number(name<"rotation">(), b->rotation);
        obj.number(name<"scaleX">(), b->scaleX);
        obj.number(name<"scaleY">(), b->scaleY);
        obj.number(name<"shearX">(), b->shearX);
        obj.number(name<"shearY">(), b->shearY);
        obj.number(name<"m00">(), b->m00);
        obj.number(name<"m01">(), b->m01);
        obj.number(name<"m10">(), b->m10);
        obj.number(name<"m11">(), b->m11);
        obj.number(name<"worldX">(), b->worldX);
        obj.number(name<"worldY">(), b->worldY);
        return obj.result();
    });
}

JSValueRef attachment(JSContextRef ctx, const spAttachment* v) {
    if (!v) {
        return JSValueMakeNull(ctx);
    }
    ObjectBuilder obj(ctx);
    obj.cstring(name<"name">(), v->name);
    obj.number(name<"type">(), v->type);
    return obj.result();
}

JSValueRef slotData(JSContextRef ctx, const spSlotData* v) {
    if (!v) {
        return JSValueMakeNull(ctx);
    }
    ObjectBuilder obj(ctx);
    obj.cstring(name<"name">(), v->name);
    obj.cstring(name<"attachmentName">(), v->attachmentName);
    obj.number(name<"r">(), v->r);
    obj.number(name<"g">(), v->g);
    obj.number(name<"b">(), v->b);
    obj.number(name<"a">(), v->a);
    obj.number(name<"blendMode">(), v->blendMode);
    // Brings the bone data's parent chain along, so the size of a slot data object grows with the
    // depth of its bone.
    obj.set(name<"boneData">(), boneData(ctx, v->boneData));
    return obj.result();
}

JSValueRef timeline(JSContextRef ctx, const spTimeline* v) {
    if (!v) {
        return JSValueMakeNull(ctx);
    }
    ObjectBuilder obj(ctx);
    obj.number(name<"type">(), v->type);
    return obj.result();
}

// Every timeline of the animation, in its order, each as {"type"}.
JSValueRef timelines(JSContextRef ctx, const spAnimation* a) {
    se::detail::StagedValues elements(ctx);
    // A null list gives an empty array whatever the count says, since the pointer is tested before
    // an entry is read.
    for (int i = 0; a->timelines && i < a->timelineCount; ++i) {
        JSValueRef element = timeline(ctx, a->timelines[i]);
        // A null entry in the list does not end up here: timeline gives it a script null, whose
        // reference is not null. Array positions thus match the native ones, and only an object
        // that could not be made stops the conversion.
        if (!element) return nullptr;
        elements.push(element);
    }
    JSValueRef exception = nullptr;
    JSObjectRef array = se::detail::makeArray(ctx, elements.size(), elements.data(), &exception);
    if (!array) {
        reportException(exception);
        return nullptr;
    }
    return array;
}

// Null records give null; a record that cannot be converted gives undefined.
template <typename Record, typename Convert>
bool finish(const Record* v, se::Value* ret, Convert convert) {
    if (!v) {
        ret->assignNull();
        return true;
    }
    // The engine is looked up after the null test, so a null record succeeds even when no engine
    // runs. Without a context convert is not called, and the null value makes assignScriptValue
    // return false.
    JSContextRef ctx = liveContext();
    JSValueRef value = ctx ? convert(ctx, v) : nullptr;
    return assignScriptValue(ctx, value, ret);
}

} // namespace

bool jsb_spEventData_to_value(const spEventData* v, se::Value* ret) { return finish(v, ret, eventData); }

bool jsb_spEvent_to_value(const spEvent* v, se::Value* ret) {
    return finish(v, ret, [](JSContextRef ctx, const spEvent* e) -> JSValueRef {
        ObjectBuilder obj(ctx);
        // The event's own numbers and text stand beside this nested object, which repeats some of
        // the names with the values of the event data. The audio path is found only in the nested
        // object.
        obj.set(name<"data">(), eventData(ctx, e->data));
        obj.number(name<"time">(), e->time);
        obj.number(name<"intValue">(), e->intValue);
        obj.number(name<"floatValue">(), e->floatValue);
        obj.cstring(name<"stringValue">(), e->stringValue);
        obj.number(name<"volume">(), e->volume);
        obj.number(name<"balance">(), e->balance);
        return obj.result();
    });
}

bool jsb_spBoneData_to_value(const spBoneData* v, se::Value* ret) { return finish(v, ret, boneData); }

bool jsb_spBone_to_value(const spBone* v, se::Value* ret) { return finish(v, ret, bone); }

bool jsb_spSkeleton_to_value(const spSkeleton* v, se::Value* ret) {
    return finish(v, ret, [](JSContextRef ctx, const spSkeleton* s) -> JSValueRef {
        ObjectBuilder obj(ctx);
        obj.number(name<"x">(), s->x);
        obj.number(name<"y">(), s->y);
        // The flips go out as numbers, not booleans, so a script comparing them with === true gets
        // false.
        obj.number(name<"flipX">(), s->flipX);
        obj.number(name<"flipY">(), s->flipY);
        obj.number(name<"time">(), s->time);
        // Only the counts are given; the bones and slots themselves have to be converted one by
        // one with their own functions.
        obj.number(name<"boneCount">(), s->boneCount);
        obj.number(name<"slotCount">(), s->slotCount);
        return obj.result();
    });
}

bool jsb_spAttachment_to_value(const spAttachment* v, se::Value* ret) { return finish(v, ret, attachment); }

bool jsb_spSlotData_to_value(const spSlotData* v, se::Value* ret) { return finish(v, ret, slotData); }

bool jsb_spSlot_to_value(const spSlot* v, se::Value* ret) {
    return finish(v, ret, [](JSContextRef ctx, const spSlot* s) -> JSValueRef {
        ObjectBuilder obj(ctx);
        obj.number(name<"r">(), s->r);
        obj.number(name<"g">(), s->g);
        obj.number(name<"b">(), s->b);
        obj.number(name<"a">(), s->a);
        // The bone converted here and the bone data inside "data" come from separate calls. Even
        // when both lead to the same native record, slot.bone.data and slot.data.boneData are
        // different script objects.
        obj.set(name<"bone">(), bone(ctx, s->bone));
        obj.set(name<"attachment">(), attachment(ctx, s->attachment));
        obj.set(name<"data">(), slotData(ctx, s->data));
        return obj.result();
    });
}

bool jsb_spTimeline_to_value(const spTimeline* v, se::Value* ret) { return finish(v, ret, timeline); }

bool jsb_spAnimationState_to_value(const spAnimationState* v, se::Value* ret) {
    return finish(v, ret, [](JSContextRef ctx, const spAnimationState* s) -> JSValueRef {
        ObjectBuilder obj(ctx);
        obj.number(name<"timeScale">(), s->timeScale);
        obj.number(name<"trackCount">(), s->trackCount);
        return obj.result();
    });
}

bool jsb_spAnimation_to_value(const spAnimation* v, se::Value* ret) {
    return finish(v, ret, [](JSContextRef ctx, const spAnimation* a) -> JSValueRef {
        ObjectBuilder obj(ctx);
        obj.cstring(name<"name">(), a->name);
        obj.number(name<"duration">(), a->duration);
        // Taken from the record and not from the array built next, so the two differ when the
        // record has a count but no list.
        obj.number(name<"timelineCount">(), a->timelineCount);
        obj.set(name<"timelines">(), timelines(ctx, a));
        return obj.result();
    });
}
