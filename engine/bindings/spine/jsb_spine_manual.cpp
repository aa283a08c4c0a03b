/*
 * Lets script see spine track entries, receive animation callbacks and load a skeleton into a
 * node. Registration installs the script class first and the dispose hook last; both work through
 * the pointer map that ties an entry to its script object. A listener converts the entry it is
 * given into a rooted object and calls script, and when the runtime later frees that entry the
 * hook removes the mapping and lets the object go. Listeners of one node share a life record that
 * the node's finalizer must end. A load keeps its textures in a local map, which the atlas
 * reader's callback reaches through a file-level pointer for the length of one call.
 */
#include "engine/bindings/spine/jsb_spine_manual.h"

#include "engine/bindings/core/ScriptNamespace.h"
#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/spine/jsb_engine_spine_auto.h"
#include "engine/foundation/Log.h"
#include "engine/middleware/Texture2D.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/CleanupTask.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "engine/spine-adaptor/SpineHooks.h"
#include "engine/spine-runtime/AnimationState.h"
#include "engine/spine-runtime/Atlas.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using engine::middleware::Texture2D;
using spine::SpineRenderer;

// Null until js_register_spine_TrackEntry has installed the class, which is why answersUndefined
// tests it before use. Each registration overwrites both pointers.
se::Class* jsb_spine_TrackEntry_class = nullptr;
se::Object* jsb_spine_TrackEntry_proto = nullptr;

// ---- Listeners ----------------------------------------------------------------

namespace jsb::spine_bindings {

namespace {

// Allocated once and not deleted, so a finalizer that runs during process exit still finds a valid
// map. The key is a bare address: a record left behind would be picked up by a later node
// allocated at the same place.
std::map<SpineRenderer*, std::unique_ptr<jsb::ScriptOwnerLife>>& nodeLives() {
    static auto* lives = new std::map<SpineRenderer*, std::unique_ptr<jsb::ScriptOwnerLife>>();
    return *lives;
}

// The callback rule of the generated bindings: a pending exception is
// dropped before and after; a throwing listener is reported by the engine
// and the frame goes on.
void callListener(const jsb::ScriptCallback& callback, const se::ValueArray& args) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->discardPendingException();
    if (!callback.call(args)) engine->discardPendingException();
}

} // namespace

// Indexing the map inserts an empty slot for a new node, filled on the next line, so repeated
// calls for one node return the same record. The reference stays valid while other nodes are
// added, because the record is on the heap, and ends when nodeScriptObjectFinalized erases it.
jsb::ScriptOwnerLife& ownerLifeOf(SpineRenderer* node) {
    std::unique_ptr<jsb::ScriptOwnerLife>& life = nodeLives()[node];
    if (!life) life = std::make_unique<jsb::ScriptOwnerLife>();
    return *life;
}

// A node that never got a function listener has no record, and the call then does nothing.
void nodeScriptObjectFinalized(SpineRenderer* node) {
    auto& lives = nodeLives();
    if (auto it = lives.find(node); it != lives.end()) {
        // Must come before the erase, which destroys the record. Listeners still stored in the
        // node find out through isCallable.
        it->second->ownerFinalized();
        lives.erase(it);
    }
}

// Builds the native side of a one-argument callback. Any value that is not a function gives an
// empty listener and creates no life record; the isObject test comes first because asObject needs
// an object value.
spine::StartListener entryListener(const se::Value& function, se::Object* self, SpineRenderer* node) {
    if (!function.isObject() || !function.asObject()->isFunction()) return {};
    jsb::ScriptCallback callback(function, self, ownerLifeOf(node));
    // The callback is captured by value, so the listener does not depend on this stack frame and
    // can be stored for as long as the node wants it.
    return [callback](spTrackEntry* entry) {
        // Tested before the conversion, so a listener whose owner is gone does not create a rooted
        // object for the entry.
        if (!callback.isCallable()) return;
        se::ValueArray args(1);
        jsb_native_ptr_to_rooted_value(entry, &args[0]);
        callListener(callback, args);
    };
}

// Works like entryListener, but script is called with two arguments, the entry and then the event.
// Only the entry takes part in the pointer map that the dispose hook cleans up.
spine::EventListener eventListener(const se::Value& function, se::Object* self, SpineRenderer* node) {
    if (!function.isObject() || !function.asObject()->isFunction()) return {};
    jsb::ScriptCallback callback(function, self, ownerLifeOf(node));
    return [callback](spTrackEntry* entry, spEvent* event) {
        if (!callback.isCallable()) return;
        se::ValueArray args(2);
        jsb_native_ptr_to_rooted_value(entry, &args[0]);
        jsb_spEvent_to_value(event, &args[1]);
        callListener(callback, args);
    };
}

} // namespace jsb::spine_bindings

// ---- Track-entry dispose hook -------------------------------------------------

namespace {

// Unties, unroots and drops an entry's script object, unless the engine it
// belongs to is gone or cleaning up (its cleanup disposes the object then).
void letGoOfEntryObject(se::Object* obj, uint32_t vmId) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The id matters for deferred calls: if the engine was restarted in between, say id 3 was
    // captured and the current id is 4, obj belongs to the old engine and must not be touched.
    if (!engine->isValid() || engine->isInCleanup() || engine->getVMId() != vmId) return;
    engine->discardPendingException();
    // The order counts. Without private data, an object that script still holds answers undefined
    // instead of reading a freed entry; unrooting then lets the collector take it, and the
    // reference goes last because obj may not be used after that.
    obj->clearPrivateData(false);
    obj->unroot();
    obj->dropReference();
}

// Called by the runtime for each entry it disposes of. An entry that was never handed to script
// has no mapping, so nothing is left to do.
void trackEntryDisposed(spTrackEntry* entry) {
    auto it = se::NativePtrToSeObjectMap::find(entry);
    if (it == se::NativePtrToSeObjectMap::end()) return;
    // Read before the erase, which invalidates the iterator.
    se::Object* obj = it->second;
    // At once: a new entry at this address must get a new object.
    se::NativePtrToSeObjectMap::erase(it);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Taken now rather than inside the deferred task, so that the task can tell whether the engine
    // has changed since the entry was freed.
    uint32_t vmId = engine->getVMId();
    // Freeing a node from a finalizer can dispose of entries in the middle of a collection, where
    // JavaScriptCore does not allow calls that need a context. The object is then let go later
    // from the autorelease pool; the mapping is already gone either way.
    if (engine->isGarbageCollecting()) {
        CleanupTask::deferToAutoreleasePool([obj, vmId]() { letGoOfEntryObject(obj, vmId); });
    } else {
        letGoOfEntryObject(obj, vmId);
    }
}

// ---- Class "TrackEntry" --------------------------------------------------------

// Members of an object without an entry (constructed, or its entry freed)
// answer undefined without a message; other objects go through the frame.
bool answersUndefined(JSContextRef ctx, JSObjectRef thisObject) {
    // The order of the tests matters: the class pointer is checked before getJSClass is called on
    // it, and private data is read only from an object known to be of this class. For example,
    // reading delay on a freshly constructed TrackEntry gives true here, while a plain object as
    // `this` gives false and is left to the frame.
    return thisObject && jsb_spine_TrackEntry_class &&
           JSValueIsObjectOfClass(ctx, thisObject, jsb_spine_TrackEntry_class->getJSClass()) &&
           !JSObjectGetPrivate(thisObject);
}

} // namespace

// Puts a check in front of the usual binding frame. For js_spine_TrackEntry_next it defines
// js_spine_TrackEntry_next_entry, which either answers undefined or passes its arguments unchanged
// to js_spine_TrackEntry_next_frame. The _entry name is the one to register; registering the frame
// directly would skip the check.
#define TRACK_ENTRY_METHOD(body)                                                                               \
    SE_BIND_METHOD(body, jsb_spine_TrackEntry_class)                                                           \
    static JSValueRef body##_entry(JSContextRef ctx, JSObjectRef fn, JSObjectRef thisObject, size_t argc,      \
                                   const JSValueRef argv[], JSValueRef* exception) {                           \
        if (answersUndefined(ctx, thisObject)) return JSValueMakeUndefined(ctx);                               \
        return body##_frame(ctx, fn, thisObject, argc, argv, exception);                                       \
    }

// The same check for property getters. The signature is that of a callable function, so a getter
// can be handed to defineProperty in the same way as a method to addInstanceFunction.
#define TRACK_ENTRY_GETTER(body)                                                                               \
    SE_BIND_PROP_GET(body, jsb_spine_TrackEntry_class)                                                         \
    static JSValueRef body##_entry(JSContextRef ctx, JSObjectRef fn, JSObjectRef thisObject, size_t argc,      \
                                   const JSValueRef argv[], JSValueRef* exception) {                           \
        if (answersUndefined(ctx, thisObject)) return JSValueMakeUndefined(ctx);                               \
        return body##_frame(ctx, fn, thisObject, argc, argv, exception);                                       \
    }

// A method in script, not a property, so it is read as entry.mixingFrom(). The entry it returns
// gets a rooted object of its own, which trackEntryDisposed releases when the runtime frees that
// entry.
static bool js_spine_TrackEntry_mixingFrom(se::State& s) {
    auto* entry = static_cast<spTrackEntry*>(s.nativeThisObject());
    return jsb_native_ptr_to_rooted_value(entry->mixingFrom, &s.rval());
}
TRACK_ENTRY_METHOD(js_spine_TrackEntry_mixingFrom)

static bool js_spine_TrackEntry_next(se::State& s) {
    auto* entry = static_cast<spTrackEntry*>(s.nativeThisObject());
    return jsb_native_ptr_to_rooted_value(entry->next, &s.rval());
}
TRACK_ENTRY_METHOD(js_spine_TrackEntry_next)

#define TRACK_ENTRY_FIELD(field, convert)                                          \
    static bool js_spine_TrackEntry_get_##field(se::State& s) {                   \
        auto* entry = static_cast<spTrackEntry*>(s.nativeThisObject());            \
        return convert(entry->field, &s.rval());                                   \
    }                                                                              \
    TRACK_ENTRY_GETTER(js_spine_TrackEntry_get_##field)

#define FLOAT_FIELD(field) TRACK_ENTRY_FIELD(field, jsb_float_to_value)
#define INT_FIELD(field) TRACK_ENTRY_FIELD(field, jsb_int32_to_value)

FLOAT_FIELD(delay)
INT_FIELD(trackIndex)
INT_FIELD(loop)
FLOAT_FIELD(eventThreshold)
FLOAT_FIELD(attachmentThreshold)
FLOAT_FIELD(drawOrderThreshold)
FLOAT_FIELD(animationStart)
FLOAT_FIELD(animationEnd)
FLOAT_FIELD(animationLast)
FLOAT_FIELD(nextAnimationLast)
FLOAT_FIELD(trackTime)
FLOAT_FIELD(trackLast)
FLOAT_FIELD(nextTrackLast)
FLOAT_FIELD(trackEnd)
FLOAT_FIELD(timeScale)
FLOAT_FIELD(alpha)
FLOAT_FIELD(mixTime)
FLOAT_FIELD(mixDuration)
FLOAT_FIELD(mixAlpha)
INT_FIELD(timelinesFirstCount)
INT_FIELD(timelinesRotationCount)
TRACK_ENTRY_FIELD(animation, jsb_spAnimation_to_value)

// Ties nothing: a constructed object answers undefined everywhere.
static bool js_spine_TrackEntry_constructor(se::State&) { return true; }
SE_BIND_CTOR(js_spine_TrackEntry_constructor, jsb_spine_TrackEntry_class)

// The frame unties the object; the entry belongs to the runtime.
static bool js_spine_TrackEntry_finalize(se::State&) { return true; }
SE_BIND_FINALIZE_FUNC(js_spine_TrackEntry_finalize)

// ---- _initSkeletonRenderer ---------------------------------------------------

namespace {

// Page name to texture, one reference held per entry.
class TextureMap {
public:
    TextureMap() = default;
    // A copy would hold the same pointers without a retain of its own, and both destructors would
    // release them.
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;
    ~TextureMap() { clear(); }

    // Retains the new texture before releasing the old one. If the same texture is put twice under
    // one name while its count is 1, the count goes to 2 and back to 1; the other order would pass
    // through 0 and destroy it. A new slot starts as null, hence the test. The texture must not be
    // null.
    void put(const std::string& name, Texture2D* texture) {
        texture->retain();
        Texture2D*& slot = _textures[name];
        if (slot) slot->release();
        slot = texture;
    }
    void clear() {
        for (auto& entry : _textures) entry.second->release();
        // Emptying the map keeps the destructor from releasing the same references again after an
        // explicit clear.
        _textures.clear();
    }
    // Returns a borrowed pointer, without a retain, or null for an unknown name. The lookup builds
    // a std::string, so name must not be null; the loader callback tests that first.
    Texture2D* find(const char* name) const {
        auto it = _textures.find(name);
        return it == _textures.end() ? nullptr : it->second;
    }

private:
    std::map<std::string, Texture2D*> _textures;
};

// Points to a local map of js_register_spine_initSkeletonRenderer, and is set back to null as soon
// as the atlas has been read.
const TextureMap* s_texturesInProgress = nullptr;

// The path must equal a property name of the script's texture table exactly, including case:
// "hero.png" is not found under "Hero.png".
Texture2D* jsb_spine_textureLoader(const char* path) {
    return s_texturesInProgress && path ? s_texturesInProgress->find(path) : nullptr;
}

// Every property must hold a middleware texture; on any other value the map
// is emptied, so a refused call keeps no reference.
bool texturesFromValue(const se::Value& value, TextureMap* map) {
    // An object without properties passes and leaves the map empty; a page the atlas then asks for
    // gets null from the loader.
    if (!value.isObject()) return false;
    std::vector<std::string> names;
    if (!value.asObject()->getPropertyNames(&names)) return false;
    for (const std::string& name : names) {
        se::Value property;
        Texture2D* texture = nullptr;
        // A conversion that succeeds but yields a null pointer is refused too, because put calls
        // retain on the texture at once.
        if (!value.asObject()->getProperty(name.c_str(), &property) || !property.isObject() ||
            !jsb_value_to_native_ptr(property, &texture) || !texture) {
            map->clear();
            return false;
        }
        map->put(name, texture);
    }
    return true;
}

// The editor's binary export: a name ending ".skel", in any case.
bool isBinarySkeletonPath(const std::string& path) {
    static const char kSuffix[] = ".skel";
    // sizeof counts the terminating zero, so this is 6 - 1 = 5.
    const size_t n = sizeof kSuffix - 1;
    // Guards the unsigned subtraction below, which would wrap around for a path shorter than the
    // suffix.
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // For "Hero.SKEL", of length 9, positions 4 to 8 are compared with ".skel" and match;
        // "hero.skel.json" is compared from position 9 and fails at 'j'. The cast is needed
        // because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != kSuffix[i]) return false;
    }
    return true;
}

void printCheckFailure(const char* file, int line, const char* function, const char* text) {
    fprintf(stderr, "jsb: ERROR: File %s: Line: %d, Function: %s\n", file, line, function);
    fflush(stderr);
    fprintf(stderr, "%s", text);
    fflush(stderr);
}

// Expands in the calling function, so the line printed is that of the failed check and the return
// leaves the caller. The do/while makes it a single statement, usable under an if without braces.
#define INIT_CHECK(cond, text)                                          \
    do {                                                                \
        if (!(cond)) {                                                  \
            printCheckFailure(__FILE__, __LINE__, __func__, text);      \
            return false;                                               \
        }                                                               \
    } while (0)

} // namespace

// Takes the node, the skeleton path, the atlas text, the texture table and the scale, in that
// order. Arguments that fail a check return false to the frame; a busy node or an unreadable atlas
// is logged and returns true.
static bool js_register_spine_initSkeletonRenderer(se::State& s) {
    SE_CHECK_ARGC(s, 5);
    const se::ValueArray& args = s.args();
    SpineRenderer* node = nullptr;
    INIT_CHECK(args[0].isObject() && jsb_value_to_native_ptr(args[0], &node) && node,
               "js_engine_sp_initSkeletonRenderer: Converting 'sgNode' failed!");
    std::string jsonPath;
    std::string atlasText;
    jsb_value_to_std_string(args[1], &jsonPath);
    jsb_value_to_std_string(args[2], &atlasText);
    // Holds one reference to each texture until this function returns by any path, so the textures
    // stay alive through both the atlas read and the skeleton load.
    TextureMap textures;
    INIT_CHECK(texturesFromValue(args[3], &textures), "js_engine_sp_initSkeletonRenderer: Invalid textures!");
    float scale = 1;
    INIT_CHECK(jsb_value_to_float(args[4], &scale), "js_engine_sp_initSkeletonRenderer: Invalid scale!");

    if (node->isBusy()) {
        // Its own update or listener: the load would free what is being walked.
        engine::log("Spine: _initSkeletonRenderer refused while the skeleton updates");
        return true;
    }
    // Both the pointer and the callback must be in place before spAtlas_create, which asks for the
    // page textures while it parses. They are reset right after it, before any return, so neither
    // can lead to the local map once it is gone.
    s_texturesInProgress = &textures;
    spine::setTextureLoaderCallback(jsb_spine_textureLoader);
    spAtlas* atlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr);
    s_texturesInProgress = nullptr;
    spine::setTextureLoaderCallback(nullptr);
    if (!atlas) {
        engine::log("Spine: cannot read the atlas text: %s", spAtlas_lastError());
        return true;
    }
    // Takes the atlas over; a failed read keeps the node as it was. The
    // editor's binary export is named .skel; the JSON reader would only
    // refuse it, so it goes to the binary reader.
    if (isBinarySkeletonPath(jsonPath)) {
        node->initWithBinaryFile(jsonPath, atlas, scale);
    } else {
        node->initWithJsonFile(jsonPath, atlas, scale);
    }
    // Runs after either reader; the early returns above skip it, as they load nothing into the
    // node.
    se::ScriptEngine::getInstance()->reportNativeMemory();
    return true;
}
SE_BIND_FUNC(js_register_spine_initSkeletonRenderer)

// ---- Registration ------------------------------------------------------------

bool js_register_spine_TrackEntry(se::Object* global) {
    // Holds the namespace object while ns, a borrowed pointer into it, is in use below.
    se::Value nsValue;
    if (!jsb::namespaceObject(global, "spine", nsValue)) return false;
    se::Object* ns = nsValue.asObject();
    ns->setFunctionProperty("_initSkeletonRenderer", SE_FRAME(js_register_spine_initSkeletonRenderer));

    se::Class* cls = se::Class::create("TrackEntry", ns, nullptr, SE_FRAME(js_spine_TrackEntry_constructor));
    if (!cls) return false;
    // The _entry wrappers are registered here, not the frames, so that objects without an entry
    // answer undefined.
    cls->addInstanceFunction("mixingFrom", js_spine_TrackEntry_mixingFrom_entry);
    cls->addInstanceFunction("next", js_spine_TrackEntry_next_entry);
// One name gives both the script property and its getter: delay becomes "delay" and
// js_spine_TrackEntry_get_delay_entry. The null setter makes the property read-only. A new field
// needs a line here as well as its getter macro above.
#define DEFINE_FIELD(field) cls->defineProperty(#field, js_spine_TrackEntry_get_##field##_entry, nullptr)
    DEFINE_FIELD(delay);
    DEFINE_FIELD(trackIndex);
    DEFINE_FIELD(loop);
    DEFINE_FIELD(eventThreshold);
    DEFINE_FIELD(attachmentThreshold);
    DEFINE_FIELD(drawOrderThreshold);
    DEFINE_FIELD(animationStart);
    DEFINE_FIELD(animationEnd);
    DEFINE_FIELD(animationLast);
    DEFINE_FIELD(nextAnimationLast);
    DEFINE_FIELD(trackTime);
    DEFINE_FIELD(trackLast);
    DEFINE_FIELD(nextTrackLast);
    DEFINE_FIELD(trackEnd);
    DEFINE_FIELD(timeScale);
    DEFINE_FIELD(alpha);
    DEFINE_FIELD(mixTime);
    DEFINE_FIELD(mixDuration);
    DEFINE_FIELD(mixAlpha);
    DEFINE_FIELD(timelinesFirstCount);
    DEFINE_FIELD(timelinesRotationCount);
    DEFINE_FIELD(animation);
#undef DEFINE_FIELD
    cls->defineFinalizeFunction(SE_FRAME(js_spine_TrackEntry_finalize));
    cls->install();
    // Rooted: a converted entry's object lives until the dispose hook.
    se::setNativeHierarchy<spTrackEntry>(cls, se::Class::NativeOwnership::Rooted);
    NativeClassRegistry::emplace(typeid(spTrackEntry).name(), cls);
    // Published after install, so answersUndefined does not match objects against a class that is
    // still being built.
    jsb_spine_TrackEntry_class = cls;
    jsb_spine_TrackEntry_proto = cls->getProto();
    spTrackEntry_setDisposeHook(trackEntryDisposed);
    se::ScriptEngine::getInstance()->discardPendingException();
    return true;
}
