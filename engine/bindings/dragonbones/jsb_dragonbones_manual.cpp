// The hand-written members of the `dragonBones` classes (lists, maps,
// displays, the replaced texture, the atlas parse with a script texture) and
// the runtime's lifecycle hooks: script objects of pooled objects are untied
// when the runtime recycles them, and every engine cleanup returns the whole
// DragonBones state to nothing.

#include "engine/bindings/dragonbones/jsb_dragonbones_manual.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/dragonbones/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/dragonbones/jsb_engine_dragonbones_macros.h"
#include "engine/dragonbones-adaptor/CCFactory.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"

#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

using namespace dragonBones;
using engine::middleware::Texture2D;

namespace {

// A display argument: a "CCArmatureDisplay" object or none.
bool displayArgument(const se::Value& v, CCArmatureDisplay** display) {
    // The type of the out pointer selects the native class to convert to, so the callers share one
    // rule for what counts as a display. The result is false when the conversion fails, and each
    // caller turns that into its own error report.
    return jsb_value_to_native_ptr(v, display);
}

// A display as the void pointer the runtime compares: the display object
// itself, as the factory handed it to the armature.
void* displayPointer(CCArmatureDisplay* display) { return display; }

// Builds a new script array in list order, one element per native pointer, so a script that edits
// the array does not change the native list. An empty list gives an empty array. `out` is written
// only after all elements have converted, so a failure halfway leaves it as it was.
template <typename T>
bool listToArray(const std::vector<T*>& list, se::Value* out) {
    // Sized up front, so items[i] exists before its address is passed to the conversion and the
    // array never reallocates during the loop.
    se::ValueArray items(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!jsb_native_ptr_to_rooted_value(list[i], &items[i])) return false;
    }
    se::Object* array = se::Object::newArrayObject(items);
    if (!array) return false;
    out->assignObject(array, false);
    // The local reference is given up only after `out` has taken the array; in the other order the
    // array could be released before anything holds it.
    array->dropReference();
    return true;
}

// Like listToArray, but builds a plain object with one property per map entry. `keys` and `items`
// grow together, so keys[i] always names items[i]. std::map iterates in sorted order: entries
// added as "walk", "idle" arrive as "idle", "walk".
template <typename T>
bool mapToObject(const std::map<std::string, T*>& map, se::Value* out) {
    std::vector<std::string> keys;
    se::ValueArray items;
    for (const auto& [key, native] : map) {
        keys.push_back(key);
        // The empty value is appended first and then filled in place. Its address is taken anew on
        // each round, because a later emplace_back may move the whole vector.
        items.emplace_back();
        if (!jsb_native_ptr_to_rooted_value(native, &items.back())) return false;
    }
    se::Object* obj = se::Object::newObjectWithKeys(keys, items);
    if (!obj) return false;
    out->assignObject(obj, false);
    obj->dropReference();
    return true;
}

void printConversionFailure(const char* file, int line, const char* function, const char* text) {
    se::frame::printPrecondition(file, line, function, text);
}

// Leaves the enclosing function with false when `cond` fails, so it fits only functions that
// return bool. File, line and function name expand where the macro is used, so the report points
// at the binding and not at the helper. The do/while makes it a single statement that is usable
// after an unbraced if.
#define DB_CHECK_CONVERSION(cond, text)                                   \
    do {                                                                  \
        if (!(cond)) {                                                    \
            printConversionFailure(__FILE__, __LINE__, __func__, text);   \
            return false;                                                 \
        }                                                                 \
    } while (0)

} // namespace

// ---- Armature ----------------------------------------------------------------------

DB_METHOD(Armature, getDisplay) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    // The proxy is known only by its interface, so the cast is checked at run time: a missing
    // proxy or one of another class becomes a null display.
    auto* display = dynamic_cast<CCArmatureDisplay*>(self->getProxy());
    DB_CHECK_CONVERSION(jsb_native_ptr_to_value(display, &s.rval()), "Convert dragonBones::Animation to se::Value failed!");
    return true;
}

// Each call builds a fresh array through listToArray, so a script that loops over the slots should
// keep the result instead of calling this on every pass.
DB_METHOD(Armature, getSlots) {
    DB_THIS(Armature);
    DB_CHECK_CONVERSION(listToArray(self->getSlots(), &s.rval()), "Convert getSlots to se::Value failed!");
    return true;
}

DB_METHOD(Armature, getBones) {
    DB_THIS(Armature);
    DB_CHECK_CONVERSION(listToArray(self->getBones(), &s.rval()), "Convert getBones to se::Value failed!");
    return true;
}

DB_METHOD(Armature, getBoneByDisplay) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    CCArmatureDisplay* display = nullptr;
    SE_CHECK_ARG(displayArgument(s.args()[0], &display));
    // The lookup goes by address. The pointer must turn into void* from the CCArmatureDisplay
    // type, as displayPointer does, since converting from another base class could give a
    // different address and find nothing.
    SE_CHECK_ARG(jsb_native_ptr_to_rooted_value(self->getBoneByDisplay(displayPointer(display)), &s.rval()));
    return true;
}

DB_METHOD(Armature, getSlotByDisplay) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    CCArmatureDisplay* display = nullptr;
    SE_CHECK_ARG(displayArgument(s.args()[0], &display));
    SE_CHECK_ARG(jsb_native_ptr_to_rooted_value(self->getSlotByDisplay(displayPointer(display)), &s.rval()));
    return true;
}

// A middleware texture or null; the armature holds its own reference.
DB_METHOD(Armature, setReplacedTexture) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 1);
    Texture2D* texture = nullptr;
    SE_CHECK_ARG(jsb_value_to_native_ptr(s.args()[0], &texture));
    self->setReplacedTexture(texture);
    return true;
}

DB_METHOD(Armature, getReplacedTexture) {
    DB_THIS(Armature);
    SE_CHECK_ARGC(s, 0);
    // The static_cast is unchecked and relies on the stored texture being a middleware Texture2D.
    // setReplacedTexture keeps to this for scripts by accepting no other class.
    SE_CHECK_ARG(jsb_native_ptr_to_value(static_cast<Texture2D*>(self->getReplacedTexture()), &s.rval()));
    return true;
}

// ---- ArmatureData, DragonBonesData ------------------------------------------------------

#define DB_MAP_GETTER(field)                                                                       \
    DB_GETTER(ArmatureData, field) {                                                               \
        DB_THIS(ArmatureData);                                                                     \
        DB_CHECK_CONVERSION(mapToObject(self->field, &s.rval()),                                   \
                            "Convert dragonBones::AnimationData to se::Value failed!");            \
        return true;                                                                               \
    }

// Each use defines a getter that is reachable from scripts only through its defineAccessor line in
// register_all_dragonbones_manual, so a new map needs both. The field must be a std::map from
// std::string to pointers. Every read builds a new object, so data.bones === data.bones is false
// in a script.
DB_MAP_GETTER(animations)
DB_MAP_GETTER(bones)
DB_MAP_GETTER(skins)
DB_MAP_GETTER(slots)

DB_GETTER(DragonBonesData, armatureNames) {
    DB_THIS(DragonBonesData);
    DB_CHECK_CONVERSION(jsb_std_vector_string_to_value(self->getArmatureNames(), &s.rval()),
                        "Convert ArmatureNames to se::Value failed!");
    return true;
}

// ---- Slot ---------------------------------------------------------------------------

// The child armature's display when the slot shows one; null otherwise (an
// image or mesh slot's display object is the slot, not a display).
DB_METHOD(Slot, getDisplay) {
    DB_THIS(Slot);
    Armature* child = self->getChildArmature();
    auto* display = child ? dynamic_cast<CCArmatureDisplay*>(child->getProxy()) : nullptr;
    DB_CHECK_CONVERSION(jsb_native_ptr_to_value(display, &s.rval()),
                        "Convert dragonBones::DBCCSprite to se::Value failed!");
    return true;
}

DB_METHOD(Slot, setDisplay) {
    DB_THIS(Slot);
    SE_CHECK_ARGC(s, 2);
    CCArmatureDisplay* display = nullptr;
    int32_t type = 0;
    // Both arguments are converted before the slot is touched, so a bad second argument leaves the
    // current display in place.
    DB_CHECK_CONVERSION(displayArgument(s.args()[0], &display), "Convert se::Value to dragonBones::DBCCSprite failed!");
    DB_CHECK_CONVERSION(jsb_value_to_int32(s.args()[1], &type), "Convert se::Value to dragonBones::DisplayType failed!");
    self->setDisplay(display, DisplayType(type));
    return true;
}

// ---- BaseFactory ------------------------------------------------------------------------

// The atlas text with the script's own texture (or none).
DB_METHOD(BaseFactory, parseTextureAtlasData) {
    DB_THIS(BaseFactory);
    const size_t argc = s.args().size();
    // Text and texture are required, name and scale optional. A call with two arguments runs with
    // an empty name and scale 1; one with one or five arguments is reported and fails before
    // anything is converted.
    if (argc < 2 || argc > 4) {
        se::frame::printArgumentCount(__FILE__, __LINE__, argc, 4);
        return false;
    }
    const se::ValueArray& a = s.args();
    std::string text, name;
    Texture2D* texture = nullptr;
    float scale = 1.0f;
    jsb_value_to_std_string(a[0], &text);
    bool ok = jsb_value_to_native_ptr(a[1], &texture);
    if (argc > 2) jsb_value_to_std_string(a[2], &name);
    // The &= keeps an earlier texture failure: false & true stays false, so a good scale cannot
    // hide a bad texture.
    if (argc > 3) ok &= jsb_value_to_float(a[3], &scale);
    SE_CHECK_ARG(ok);
    TextureAtlasData* atlas = self->parseTextureAtlasData(text.c_str(), text.size(), texture, name, scale);
    SE_CHECK_ARG(jsb_native_ptr_to_rooted_value(atlas, &s.rval()));
    return true;
}

// ---- Hooks ----------------------------------------------------------------------------

namespace {

// Kind 0: pooled; kind 1: about to be deleted. Either way the object's
// script object, and those of the records it holds (a bone's or slot's
// transforms and matrix, a bone data's transform), are untied.
void recycleHook(BaseObject* object, int) {
    // The casts need the complete object, so the hook has to run before destruction starts: inside
    // the base destructor a dynamic_cast no longer finds the derived class. The records are
    // members of the object, and each has its own address that a script object can be tied to,
    // hence one untie per record.
    if (auto* transformObject = dynamic_cast<TransformObject*>(object)) {
        jsb_dragonbones_untie(&transformObject->globalTransformMatrix);
        jsb_dragonbones_untie(&transformObject->global);
        jsb_dragonbones_untie(&transformObject->offset);
    } else if (auto* boneData = dynamic_cast<BoneData*>(object)) {
        jsb_dragonbones_untie(boneData->getTransfrom());
    }
    jsb_dragonbones_untie(se::tiedPointerOf(object));
}

// Also after a script's destroyFactory: the pooled objects it left go too.
void cleanupHook() {
    // Either condition alone is enough to go on: with no factory but five objects left, the
    // cleanup still runs.
    if (!CCFactory::isInit() && BaseObject::getAllObjects().empty()) {
        return;
    }
    // The limit stays off until the pools are cleared. The loop below still tests objects that an
    // earlier parent has already returned, so none of them may be deleted in between.
    BaseObject::enableMaxCount(false);
    // The timer goes while the factory still exists; otherwise the manager would keep a pointer to
    // a destroyed factory. Both singletons are checked first, so the cleanup does not ask for one
    // that is absent.
    if (CCFactory::isInit() && engine::middleware::MiddlewareManager::hasInstance()) {
        engine::middleware::MiddlewareManager::getInstance()->removeTimer(CCFactory::getFactory());
    }
    // A copy, because the list can change while objects are returned and pools are cleared.
    const std::vector<BaseObject*> objects = BaseObject::getAllObjects();
    printf("Starting to cleanup dragonbones object, count: %d\n", int(objects.size()));
    fflush(stdout);
    // The singleton lets go of its data first: deleting it at the end must
    // not walk maps of data the pools have freed.
    if (CCFactory::isInit()) {
        CCFactory::getFactory()->clear(true);
    }
    for (BaseObject* object : objects) {
        // Returning a parent pools its children: each is tested when its
        // turn comes.
        if (!object->isInPool()) {
            object->returnToPoolUnchecked();
        }
    }
    // From here on `objects` must not be read, since its pointers may refer to deleted objects.
    BaseObject::clearPool(0);
    CCFactory::destroyFactory();
    BaseObject::enableMaxCount(true);
    const std::vector<BaseObject*>& remaining = BaseObject::getAllObjects();
    printf("After cleanup, dragonbones object remained count: %d\n", int(remaining.size()));
    fflush(stdout);
    // What is left is only reported, not deleted. typeid reads the dynamic type from the object
    // itself, so the loop must finish before the list is cleared.
    for (BaseObject* object : remaining) {
        printf("Leak dragonbones object: %s, %p\n", typeid(*object).name(), static_cast<void*>(object));
        fflush(stdout);
    }
    BaseObject::clearAllObjects();
}

} // namespace

// The class prototypes must exist before this runs: a class without one is skipped silently, and
// the result is true all the same.
bool register_all_dragonbones_manual(se::Object*) {
    if (se::Object* proto = DB_PROTO(Armature)) {
        proto->setFunctionProperty("getDisplay", DB_FRAME(DB_NAME(Armature, getDisplay)));
        proto->setFunctionProperty("getSlots", DB_FRAME(DB_NAME(Armature, getSlots)));
        proto->setFunctionProperty("getBones", DB_FRAME(DB_NAME(Armature, getBones)));
        proto->setFunctionProperty("getBoneByDisplay", DB_FRAME(DB_NAME(Armature, getBoneByDisplay)));
        proto->setFunctionProperty("getSlotByDisplay", DB_FRAME(DB_NAME(Armature, getSlotByDisplay)));
        proto->setFunctionProperty("setReplacedTexture", DB_FRAME(DB_NAME(Armature, setReplacedTexture)));
        proto->setFunctionProperty("getReplacedTexture", DB_FRAME(DB_NAME(Armature, getReplacedTexture)));
    }
    if (se::Object* proto = DB_PROTO(ArmatureData)) {
        // The null setter leaves these properties without a way for scripts to assign them.
        proto->defineAccessor("animations", DB_FRAME(DB_NAME(ArmatureData, get_animations)), nullptr);
        proto->defineAccessor("bones", DB_FRAME(DB_NAME(ArmatureData, get_bones)), nullptr);
        proto->defineAccessor("skins", DB_FRAME(DB_NAME(ArmatureData, get_skins)), nullptr);
        proto->defineAccessor("slots", DB_FRAME(DB_NAME(ArmatureData, get_slots)), nullptr);
    }
    if (se::Object* proto = DB_PROTO(DragonBonesData)) {
        proto->defineAccessor("armatureNames", DB_FRAME(DB_NAME(DragonBonesData, get_armatureNames)), nullptr);
    }
    if (se::Object* proto = DB_PROTO(Slot)) {
        proto->setFunctionProperty("getDisplay", DB_FRAME(DB_NAME(Slot, getDisplay)));
        proto->setFunctionProperty("setDisplay", DB_FRAME(DB_NAME(Slot, setDisplay)));
    }
    if (se::Object* proto = DB_PROTO(BaseFactory)) {
        proto->setFunctionProperty("parseTextureAtlasData", DB_FRAME(DB_NAME(BaseFactory, parseTextureAtlasData)));
    }
    BaseObject::setObjectRecycleOrDestroyCallback(recycleHook);
    se::ScriptEngine::getInstance()->addAfterCleanupHook(cleanupHook);
    // An exception left pending by the definitions above is dropped here, so it does not surface
    // in a later, unrelated script call.
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
