/*
 * Builds the runtime's skeleton data from a parsed document and stops at the first fault with an
 * error text. One Builder serves one build: readRoot checks the version, then reads bones, slots,
 * constraints, skins, linked meshes, events and animations in that order, because later parts look
 * up names that earlier ones made. Records join the data as soon as they exist, so a failed build
 * is undone by disposing of the data. Sizes are taken from the load's budget before the memory is
 * asked for. Names are copied once into the data's pool. The functions after the class lay out and
 * check timelines, and are shared with code that makes timelines ahead of the build.
 */
#include "engine/spine-runtime/SkeletonBuilder.h"

#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/NamePool.h"

#include <cfloat>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spine_runtime {
namespace {

using rapidjson::Value;

// Cap for lists of plain numbers and of triangle indices, 1,048,576 entries. Lists of records use
// kMaxItems, the default of isArray.
constexpr int kMaxNumbers = 1 << 20;
// Cap on the bones that pull one weighted vertex. At the cap a vertex takes 1 + 64 * 4 = 257
// numbers of the file's vertex list.
constexpr int kMaxWeightsPerVertex = 64;
// A drawn vertex also counts the vertex its loader's render record holds
// (the engine's loader gives it 20 bytes: position, coordinates, colour).
constexpr size_t kRenderVertexBytes = 20;
// Texts this long are found again by their address first: a .skel's
// string-table entry is the same address at each use.
constexpr size_t kLongText = 64;

// A linked mesh waiting for its parent; the texts are the document's (or
// the name pool's), and its place in the file is spelled out only when it
// fails.
struct PendingLink {
    // Already added to its skin when the link is queued, so the link merely points at it and must
    // not free it.
    spMeshAttachment* mesh;
    // The skin to search for the parent, "default" when the file names none. It may come later in
    // the file than the link, which is why links are resolved after the skins are read.
    const char* skin;
    int slotIndex;
    // The parent's key within that skin. It is looked up in the link's own slot, slotIndex, so a
    // parent under another slot is not found.
    const char* parent;
    // Where it was read: skin, slot and key.
    const char* readInSkin;
    const char* slotName;
    const char* key;
};

// No constructor runs on the elements, so T has to be a type that is usable as the bare block from
// spCalloc: the pointers, numbers and small key records used here. Records with default values of
// their own are made with spNew instead.
template <typename T>
T* newArray(size_t count) {
    return static_cast<T*>(spCalloc(count, sizeof(T)));
}

// Holds the state of a single load: the data being built, the name maps, the queued links and
// scratch vectors that save an allocation per object. Nothing resets that state, so a second build
// on the same object would still find the names of the first.
class Builder {
public:
    Builder(spAttachmentLoader* loader, float scale, std::string* error, engine::LoadBudget* budget,
            MadeTimelines* made)
        : loader_(loader), scale_(scale), error_(error), budget_(budget), made_(made) {}

    // Whatever has been read hangs on data_, so disposing of it is the whole cleanup of a failed
    // build. The readers depend on this: a record is added to its list before its remaining fields
    // are read, so that a fault in one of them does not leak it. On success the caller gets the
    // data and has to dispose of it.
    spSkeletonData* build(const Value& root) {
        data_ = spNew<spSkeletonData>();
        data_->names = spNamePool_create();
        if (!made(sizeof(spSkeletonData)) || !readRoot(root)) {
            spSkeletonData_dispose(data_);
            return nullptr;
        }
        return data_;
    }

private:
    // Returns false so that a check can end in "return fail(...)" or "|| fail(...)". A later call
    // replaces the text of an earlier one, which some callers use to put a clearer text over a
    // helper's.
    bool fail(const std::string& what) {
        *error_ = what;
        return false;
    }
    // Counts bytes made against the load's budget; past it the load stops
    // with the budget's text.
    bool made(size_t bytes) { return budget_->take(bytes) || fail(budget_->refusal()); }
    template <typename T>
    T* newCounted(size_t count) {
        // The budget is asked before the memory, so a refused count allocates nothing. The error
        // text is already set when the budget refuses, and callers can simply return false on
        // null.
        return made(count * sizeof(T)) ? newArray<T>(count) : nullptr;
    }

    // The data's copy of a text (null for null), made once per text however
    // often the file gives it; the records share it. False past the budget.
    bool intern(const char* text, const char** out) {
        *out = nullptr;
        if (!text) {
            return true;
        }
        const size_t length = strlen(text);
        // For a long text the address is tried first, which saves hashing the whole text again. An
        // address stands for its text only while the document's strings stay in place, so the
        // document must not be changed during a build.
        if (length >= kLongText) {
            auto known = byAddress_.find(text);
            if (known != byAddress_.end()) {
                *out = known->second;
                return true;
            }
        }
        std::string_view view(text, length);
        auto same = interned_.find(view);
        const char* copy = same == interned_.end() ? nullptr : same->second;
        if (!copy) {
            // One more byte for the terminating zero. The budget is charged here alone, so a name
            // used a thousand times is paid for once.
            if (!made(length + 1)) {
                return false;
            }
            if (!(copy = spNamePool_copy(data_->names, text, length))) {
                return fail("out of memory");
            }
            // The key views the pool's copy and not the document's text, so the map's keys and the
            // pointers given to the records refer to the same memory, which lives as long as the
            // data.
            interned_.emplace(std::string_view(copy, length), copy);
        }
        if (length >= kLongText) {
            // Several addresses may lead to one copy: an equal long text met at a second address
            // is found by its content above and then remembered under the new address too.
            byAddress_.emplace(text, copy);
        }
        *out = copy;
        return true;
    }
    // A fault found by a step given kHere (an empty path, so nothing is
    // built for faults that do not happen) gets its path in front here; the
    // budget's refusal is about the whole load and keeps its text.
    bool failAt(const std::string& where) {
        // Paths are added from the inside out as the calls return. A fault ": number out of range"
        // first gets ".x" in front, then the frame's place, and ends as a full path. A budget
        // refusal passes through these layers unchanged.
        if (!budget_->exceeded()) {
            *error_ = where + *error_;
        }
        return false;
    }
    // Returns a reference to a member, so passing it on builds no string and a reader may keep the
    // reference for its whole run.
    const std::string& here() const { return empty_; }

    // Bone and slot indices by name, hashed as the lists are read (names
    // are unique: a name given twice is refused before its record is added).
    template <typename Record>
    int indexOf(std::unordered_map<std::string_view, int>* map, Record** records, int count, const char* name) {
        // Records are added one at a time as the lists are read.
        for (int i = int(map->size()); i < count; ++i) {
            // The map catches up with the list: with 3 names in the map and 4 records listed, just
            // record 3 is added. This works because the map's size equals the number of records
            // hashed, which a duplicate name would break, so a reader has to look a name up and
            // refuse it before listing its record. The keys view the names in the pool, so a
            // record needs its name before the next lookup.
            map->emplace(records[i]->name, i);
        }
        auto it = map->find(name);
        return it == map->end() ? -1 : it->second;
    }
    int boneIndexOf(const char* name) { return indexOf(&boneIndices_, data_->bones, data_->bonesCount, name); }
    int slotIndexOf(const char* name) { return indexOf(&slotIndices_, data_->slots, data_->slotsCount, name); }
    // The pointer stays good while the bones are read, as a bone is allocated by itself and the
    // list, made at full size beforehand, is not moved.
    const spBoneData* findBone(const char* name) {
        int index = boneIndexOf(name);
        return index < 0 ? nullptr : data_->bones[index];
    }
    spSlotData* findSlot(const char* name) {
        int index = slotIndexOf(name);
        return index < 0 ? nullptr : data_->slots[index];
    }

    // ---- typed field access ----

    bool isObject(const Value& v, const std::string& where) {
        return v.IsObject() || fail(where + ": expected an object");
    }
    // The cap applies to the number of elements and is compared before a caller sizes anything by
    // it. A value that is not a list and a list that is too long get different texts.
    bool isArray(const Value& v, const std::string& where, int max = kMaxItems) {
        if (!v.IsArray()) {
            return fail(where + ": expected a list");
        }
        return v.Size() <= unsigned(max) || fail(where + ": list too long");
    }

    // Keys are short: length and first letter rule out most names, and the
    // rest is compared in place.
    static bool sameKey(std::string_view key, std::string_view name) {
        // The sizes are compared first, so when key is not empty both first letters exist. An
        // empty key matches nothing and ends up as an unknown key.
        if (key.size() != name.size() || key.empty() || key[0] != name[0]) {
            return false;
        }
        for (size_t i = 1; i < key.size(); ++i) {
            if (key[i] != name[i]) {
                return false;
            }
        }
        return true;
    }

    // Every member is allowed and named once: a bit per allowed name marks
    // the names seen (the lists are short; no set per object). With found,
    // the same pass keeps each member's value at its name's place in the
    // list (null when absent), so readers need no further lookups; with
    // twiceAllowed, a name given again keeps its first value.
    bool keys(const Value& o, std::initializer_list<std::string_view> allowed, const std::string& where,
              const Value** found = nullptr) {
        return keys(o, allowed.begin(), allowed.size(), where, found, false);
    }
    bool keys(const Value& o, const std::string_view* allowed, size_t count, const std::string& where,
              const Value** found, bool twiceAllowed) {
        if (!isObject(o, where)) {
            return false;
        }
        if (found) {
            // Places whose key is absent must read as null, since the readers take null to mean
            // "use the fallback". The caller's array needs at least count places.
            std::fill_n(found, count, nullptr);
        }
        // One bit per allowed name, so a list may hold at most 64 names. The longest one here,
        // that of a transform constraint, has 17.
        unsigned long long seen = 0;
        // Members written in the list's order (the binary decoder writes
        // them so) are found at the place after the last one at once.
        size_t next = 0;
        for (auto it = o.MemberBegin(); it != o.MemberEnd(); ++it) {
            std::string_view key(it->name.GetString(), it->name.GetStringLength());
            // Tries the place after the last match, then searches from the start. For a rotate
            // frame with "time" and "angle", "time" matches place 0 at once; "angle" is not
            // "curve" at place 1, so the search runs and finds it at place 5. The order in the
            // file therefore affects speed and not the result.
            size_t index = next;
            if (index >= count || !sameKey(key, allowed[index])) {
                index = 0;
                while (index < count && !sameKey(key, allowed[index])) {
                    ++index;
                }
            }
            next = index + 1;
            // The search ran off the list, so the key is unknown. This has to be tested before the
            // shift below, as index is no valid place here.
            if (index == count) {
                return fail(where + ": unknown key \"" + std::string(key) + "\"");
            }
            const unsigned long long bit = 1ull << index;
            if (seen & bit) {
                // Skipping here leaves found at the first value given. The later value is passed
                // over without a look at its type.
                if (twiceAllowed) {
                    continue;
                }
                return fail(where + ": key given twice: " + std::string(key));
            }
            seen |= bit;
            if (found) {
                found[index] = &it->value;
            }
        }
        return true;
    }
    // Names (members of an object of named things) unique and within the cap.
    bool names(const Value& o, const std::string& where) {
        if (!isObject(o, where)) {
            return false;
        }
        if (o.MemberCount() > unsigned(kMaxItems)) {
            return fail(where + ": too many entries");
        }
        // Sorted copies of the names show whether one is given twice without
        // a set per object; only then is the first one found in file order.
        std::vector<std::string_view>& sorted = sortedNames_;
        // The vector is shared by the calls to save allocations. Its views are used within this
        // call and must not be relied on after it.
        sorted.clear();
        for (auto it = o.MemberBegin(); it != o.MemberEnd(); ++it) {
            sorted.emplace_back(it->name.GetString(), it->name.GetStringLength());
        }
        std::sort(sorted.begin(), sorted.end());
        // Sorting puts equal names side by side, so one pass over neighbours is enough. The usual
        // case, no duplicate, ends here.
        if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
            return true;
        }
        // Reached when a duplicate is known to exist, to name the one that repeats first in the
        // file. For the names a, b, b, a it reports b, while the sorted list would give a. One
        // insert must fail, so the return after the loop is not expected to run.
        std::set<std::string_view> seen;
        for (auto it = o.MemberBegin(); it != o.MemberEnd(); ++it) {
            if (!seen.insert(std::string_view(it->name.GetString(), it->name.GetStringLength())).second) {
                return fail(where + ": name given twice: " + it->name.GetString());
            }
        }
        return true;
    }

    // Null means absent, which differs from a member whose value is null. The value passed in must
    // already be known to be an object, as rapidjson requires that for a member search.
    const Value* member(const Value& o, const char* key) {
        auto it = o.FindMember(key);
        return it == o.MemberEnd() ? nullptr : &it->value;
    }

    bool toFloat(const Value& v, float* out, const std::string& where) {
        if (!v.IsNumber()) {
            return fail(where + ": expected a number");
        }
        // Compared as a double before narrowing: 1e39 is finite as a double but above FLT_MAX,
        // about 3.4e38, and is refused here instead of becoming infinite as a float. On a fault
        // the output keeps its old value.
        double d = v.GetDouble();
        if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) {
            return fail(where + ": number out of range");
        }
        *out = float(d);
        return true;
    }
    // The readers below take a member's value (null when absent, giving the
    // fallback) and its key for the fault's path; the key's path is put in
    // front of a fault's text only on a fault. The forms taking an object
    // look the key up first.
    bool number(const Value* v, const char* key, float fallback, float* out, const std::string& where) {
        if (!v) {
            *out = fallback;
            return true;
        }
        return toFloat(*v, out, here()) || failAt(where + "." + key);
    }
    bool number(const Value& o, const char* key, float fallback, float* out, const std::string& where) {
        return number(member(o, key), key, fallback, out, where);
    }
    // Takes a number by its value and not by how it is written, so 3.0 passes as 3 and 2.5 is
    // refused. The range test is written as a negated "inside", which also refuses a value that
    // compares false with everything, and it comes before the cast, which needs a value an int can
    // hold.
    bool toInt(const Value& v, int low, int high, int* out, const std::string& where) {
        if (!v.IsNumber()) {
            return fail(where + ": expected an integer");
        }
        double d = v.GetDouble();
        if (!(d >= low && d <= high) || d != std::floor(d)) {
            return fail(where + ": integer out of range");
        }
        *out = int(d);
        return true;
    }
    // The fallback is not held to the range. readAttachment uses that for vertexCount: it passes
    // -1 with a range starting at 1, so a negative result can mean nothing but a missing key.
    bool integer(const Value* v, const char* key, int fallback, int low, int high, int* out,
                 const std::string& where) {
        if (!v) {
            *out = fallback;
            return true;
        }
        return toInt(*v, low, high, out, here()) || failAt(where + "." + key);
    }
    bool integer(const Value& o, const char* key, int fallback, int low, int high, int* out,
                 const std::string& where) {
        return integer(member(o, key), key, fallback, low, high, out, where);
    }
    // The result points into the document and has to go through intern before a record keeps it.
    // With nullable set, an explicit null reads like an absent key; without it, null is refused as
    // not being a string.
    bool text(const Value* v, const char* key, const char** out, const std::string& where, bool nullable = false) {
        if (!v || (nullable && v->IsNull())) {
            *out = nullptr;
            return true;
        }
        if (!v->IsString()) {
            return fail(where + "." + key + ": expected a string");
        }
        *out = v->GetString();
        return true;
    }
    bool text(const Value& o, const char* key, const char** out, const std::string& where, bool nullable = false) {
        return text(member(o, key), key, out, where, nullable);
    }
    bool flag(const Value* v, const char* key, bool fallback, bool* out, const std::string& where) {
        if (!v) {
            *out = fallback;
            return true;
        }
        // Numbers are not taken as flags: 1 or 0 in the file is a fault and not true or false.
        if (!v->IsBool()) {
            return fail(where + "." + key + ": expected true or false");
        }
        *out = v->GetBool();
        return true;
    }
    bool flag(const Value& o, const char* key, bool fallback, bool* out, const std::string& where) {
        return flag(member(o, key), key, fallback, out, where);
    }
    // Hex text of `channels` bytes (RRGGBBAA or RRGGBB), each byte / 255.
    bool color(const Value* v, const char* key, float* rgba, const std::string& where, int channels = 4) {
        // An absent colour leaves rgba as the caller filled it, so the caller's initial values are
        // the defaults. They differ by use: white for slots and attachments, black for a slot's
        // dark colour.
        if (!v) {
            return true;
        }
        if (!v->IsString() || v->GetStringLength() != unsigned(channels) * 2) {
            return fail(where + "." + key + ": expected " + std::to_string(channels * 2) + " hex digits");
        }
        const char* text = v->GetString();
        // The digits are checked one by one because strtol would also accept blanks or a sign
        // within a pair and stop quietly at a bad character.
        for (int i = 0; i < channels * 2; ++i) {
            if (!isxdigit(static_cast<unsigned char>(text[i]))) {
                return fail(where + "." + key + ": expected " + std::to_string(channels * 2) + " hex digits");
            }
        }
        for (int i = 0; i < channels; ++i) {
            // Cuts out two digits and ends them with a zero for strtol. "ff8000ff" gives 255, 128,
            // 0 and 255, which become 1, about 0.502, 0 and 1.
            char byte[3] = {text[i * 2], text[i * 2 + 1], 0};
            rgba[i] = float(strtol(byte, nullptr, 16)) / 255.0f;
        }
        return true;
    }
    bool color(const Value& o, const char* key, float* rgba, const std::string& where, int channels = 4,
               bool* present = nullptr) {
        const Value* v = member(o, key);
        // Lets the caller tell a colour that was given from a default that happens to be equal. A
        // slot needs this, as "dark": "000000" still gives the slot a dark colour.
        if (present) {
            *present = v != nullptr;
        }
        return color(v, key, rgba, where, channels);
    }
    // Replaces the vector's contents with the list's numbers times scale. The range is checked on
    // the file's number, before the scale is applied. On a fault the vector is left partly filled,
    // and the callers drop it by failing.
    bool floats(const Value& v, float scale, std::vector<float>* out, const std::string& where) {
        if (!isArray(v, where, kMaxNumbers)) {
            return false;
        }
        out->resize(v.Size());
        for (unsigned i = 0; i < v.Size(); ++i) {
            if (!toFloat(v[i], &(*out)[i], where)) {
                return false;
            }
            (*out)[i] *= scale;
        }
        return true;
    }
    // Does not charge the budget. The callers take the bytes first, together with those of the
    // other arrays they make, and that order has to be kept when a new caller is added.
    static float* copyFloats(const std::vector<float>& values) {
        float* copy = newArray<float>(values.size());
        if (!values.empty()) {
            memcpy(copy, values.data(), values.size() * sizeof(float));
        }
        return copy;
    }

    // ---- the skeleton ----

    bool readRoot(const Value& root) {
        if (!isObject(root, "skeleton file")) {
            return false;
        }
        // The version comes before the check of the root's keys, so a file of another version is
        // refused for its version and not for some key that this reader does not know.
        if (!readVersion(member(root, "skeleton"))) {
            return false;
        }
        if (!keys(root, {"skeleton", "bones", "slots", "ik", "transform", "path", "skins", "events", "animations"},
                  "skeleton file")) {
            return false;
        }
        // Not null and an object: readVersion has already refused a root without such a header.
        const Value* info = member(root, "skeleton");
        // hash, x, y, fps, images and audio change nothing in the pose.
        if (!keys(*info, {"spine", "hash", "x", "y", "width", "height", "fps", "images", "audio"}, "skeleton") ||
            !number(*info, "width", 0, &data_->width, "skeleton") ||
            !number(*info, "height", 0, &data_->height, "skeleton")) {
            return false;
        }
        const Value* bones = member(root, "bones");
        if (!bones) {
            return fail("skeleton file: no bones");
        }
        // The order is a dependency order. Slots name bones, constraints name bones and slots,
        // skins name slots, bones and constraints, links need the skins complete, and animations
        // refer to nearly everything before them, including deform lengths of linked meshes. The
        // chain stops at the first part that fails, whose text is then the error.
        if (!readBones(*bones) || !readSlots(member(root, "slots")) || !readConstraints(root) ||
            !readSkins(member(root, "skins")) ||
            !linkMeshes() || !readEvents(member(root, "events")) || !readAnimations(member(root, "animations"))) {
            return false;
        }
        // Looked up once the skins are complete. A file without a skin of this name is accepted
        // and leaves the pointer null.
        data_->defaultSkin = spSkeletonData_findSkin(data_, "default");
        return true;
    }

    // The editor version chooses the skins and curve forms; 3.6 to 3.8 only.
    bool readVersion(const Value* info) {
        if (!info || !info->IsObject()) {
            return fail("Skeleton version not supported: no \"skeleton\" header");
        }
        const Value* v = member(*info, "spine");
        if (!v || !v->IsString()) {
            return fail("Skeleton version not supported: no \"spine\" version text");
        }
        const char* text = v->GetString();
        int major = 0, minor = 0, used = 0;
        // The count of characters from %n is not part of sscanf's result, hence the comparison
        // with 2. What follows the minor number must be the end, a dot or a hyphen: "3.8.99" stops
        // at the second dot and passes, "3.8b" is refused for the letter, and "3.75" is refused
        // because its minor is 75.
        if (sscanf(text, "%3d.%3d%n", &major, &minor, &used) != 2 || major != 3 || minor < 6 || minor > 8 ||
            (text[used] != 0 && text[used] != '.' && text[used] != '-')) {
            return fail(std::string("Skeleton version not supported: ") + std::string(text, std::min<size_t>(v->GetStringLength(), 40)));
        }
        // 3.8 becomes 308. Skins and curves compare against that number to choose between the list
        // form and the older one.
        version_ = major * 100 + minor;
        data_->version = version_;
        return true;
    }

    // Reads the bones in file order, parents before children, which the later code builds on: a
    // bone's index is its place in the list, and a walk up the parents must end.
    bool readBones(const Value& bones) {
        if (!isArray(bones, "bones")) {
            return false;
        }
        if (bones.Empty()) {
            return fail("bones: a skeleton needs a bone");
        }
        // Made at full size at once; bonesCount then grows bone by bone and tells how much of the
        // list is filled. A fault halfway leaves the count at the bones that exist.
        if (!(data_->bones = newCounted<spBoneData*>(bones.Size()))) {
            return false;
        }
        boneIndices_.reserve(bones.Size());
        for (unsigned i = 0; i < bones.Size(); ++i) {
            const Value& b = bones[i];
            std::string where = "bones[" + std::to_string(i) + "]";
            // color is the editor's display colour of the bone.
            enum { kName, kParent, kLength, kX, kY, kRotation, kScaleX, kScaleY, kShearX, kShearY, kTransform, kSkin };
            // The enum above gives the places of the names in the list below, so the two must be
            // changed together. There are 13 names and so 13 places; the last, for "color", has no
            // enum name because it is accepted and not read.
            const Value* found[kSkin + 2];
            if (!keys(b, {"name", "parent", "length", "x", "y", "rotation", "scaleX", "scaleY", "shearX", "shearY",
                          "transform", "skin", "color"},
                      where, found)) {
                return false;
            }
            const char *name, *parentName, *transform;
            if (!text(found[kName], "name", &name, where) || !text(found[kParent], "parent", &parentName, where) ||
                !text(found[kTransform], "transform", &transform, where)) {
                return false;
            }
            if (!name) {
                return fail(where + ": no name");
            }
            // Has to come before the bone is listed: this lookup also hashes the bones listed so
            // far, and indexOf counts on their names being unique.
            if (findBone(name)) {
                return fail(where + ": bone name given twice: " + name);
            }
            const spBoneData* parent = nullptr;
            if (i == 0 && parentName) {
                return fail(where + ": the first bone has no parent");
            }
            if (i > 0) {
                // An earlier bone only: parents come first and cannot loop.
                parent = parentName ? findBone(parentName) : nullptr;
                if (!parent) {
                    return fail(where + ": parent not found: " + (parentName ? parentName : "(none)"));
                }
            }
            int mode = SP_TRANSFORMMODE_NORMAL;
            if (transform) {
                const char* const modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                             "noScaleOrReflection"};
                // The place in the list becomes the mode, so the texts must stand in the order of
                // the SP_TRANSFORMMODE values. "noScale", for example, gives 3. A text that
                // matches none leaves -1.
                mode = -1;
                for (int m = 0; m < 5; ++m) {
                    mode = strcmp(transform, modes[m]) == 0 ? m : mode;
                }
                if (mode < 0) {
                    return fail(where + ": transform mode not supported: " + transform);
                }
            }
            bool skinRequired = false;
            if (!flag(found[kSkin], "skin", false, &skinRequired, where)) {
                return false;
            }
            const char* kept;
            // The name is interned before the record is made, so a listed bone has a name from the
            // start and the hashing in indexOf does not meet a null.
            if (!made(sizeof(spBoneData)) || !intern(name, &kept)) {
                return false;
            }
            // Listed at once, ahead of its numbers. If one of them is at fault, the bone is
            // already reachable from the data and goes with it.
            spBoneData* bone = spNew<spBoneData>();
            data_->bones[data_->bonesCount++] = bone;
            bone->index = int32_t(i);
            bone->name = kept;
            bone->parent = parent;
            bone->transformMode = mode;
            bone->skinRequired = skinRequired;
            if (!number(found[kLength], "length", 0, &bone->length, where) ||
                !number(found[kX], "x", 0, &bone->x, where) || !number(found[kY], "y", 0, &bone->y, where) ||
                !number(found[kRotation], "rotation", 0, &bone->rotation, where) ||
                !number(found[kScaleX], "scaleX", 1, &bone->scaleX, where) ||
                !number(found[kScaleY], "scaleY", 1, &bone->scaleY, where) ||
                !number(found[kShearX], "shearX", 0, &bone->shearX, where) ||
                !number(found[kShearY], "shearY", 0, &bone->shearY, where)) {
                return false;
            }
            // Lengths and positions are in the file's units and take the load's scale. Rotation,
            // scale and shear are angles or ratios and stay as they are.
            bone->length *= scale_;
            bone->x *= scale_;
            bone->y *= scale_;
        }
        return true;
    }

    bool readSlots(const Value* slots) {
        // Absent slots are allowed, in contrast to absent bones. slotsCount then stays 0 and
        // lookups by slot name find nothing.
        if (!slots) {
            return true;
        }
        if (!isArray(*slots, "slots")) {
            return false;
        }
        if (!(data_->slots = newCounted<spSlotData*>(slots->Size()))) {
            return false;
        }
        slotIndices_.reserve(slots->Size());
        for (unsigned i = 0; i < slots->Size(); ++i) {
            const Value& s = (*slots)[i];
            std::string where = "slots[" + std::to_string(i) + "]";
            if (!keys(s, {"name", "bone", "color", "dark", "attachment", "blend"}, where)) {
                return false;
            }
            const char *name, *boneName, *attachment, *blend;
            if (!text(s, "name", &name, where) || !text(s, "bone", &boneName, where) ||
                !text(s, "attachment", &attachment, where) || !text(s, "blend", &blend, where)) {
                return false;
            }
            if (!name) {
                return fail(where + ": no name");
            }
            // As with bones, the lookup must precede the listing, so that the map by name and the
            // list keep the same count.
            if (findSlot(name)) {
                return fail(where + ": slot name given twice: " + name);
            }
            // An absent bone name and an unknown one both end in a null bone and share one fault,
            // with "(none)" standing for the absent name.
            const spBoneData* bone = boneName ? findBone(boneName) : nullptr;
            if (!bone) {
                return fail(where + ": bone not found: " + (boneName ? boneName : "(none)"));
            }
            int mode = SP_BLEND_MODE_NORMAL;
            if (blend) {
                const char* const modes[] = {"normal", "additive", "multiply", "screen"};
                // The place in the list is the blend mode's value: "multiply" gives 2. Reordering
                // the texts would change the meaning of files without a fault being raised.
                mode = -1;
                for (int m = 0; m < 4; ++m) {
                    mode = strcmp(blend, modes[m]) == 0 ? m : mode;
                }
                if (mode < 0) {
                    return fail(where + ": blend mode not supported: " + blend);
                }
            }
            const char *keptName, *keptAttachment;
            // The setup attachment's name may be absent; intern then gives null and the slot
            // starts without one. It cannot be checked against the skins here, as they are read
            // later.
            if (!made(sizeof(spSlotData)) || !intern(name, &keptName) || !intern(attachment, &keptAttachment)) {
                return false;
            }
            spSlotData* slot = spNew<spSlotData>();
            data_->slots[data_->slotsCount++] = slot;
            slot->index = int32_t(i);
            slot->name = keptName;
            slot->boneData = bone;
            slot->attachmentName = keptAttachment;
            slot->blendMode = mode;
            // The defaults for absent keys: full white for the slot's colour, black for the dark
            // one. hasDark records whether the key was there, and readTwoColorTimeline refuses
            // slots without it.
            float rgba[4] = {1, 1, 1, 1}, dark[3] = {0, 0, 0};
            bool hasDark = false;
            if (!color(s, "color", rgba, where) || !color(s, "dark", dark, where, 3, &hasDark)) {
                return false;
            }
            slot->r = rgba[0], slot->g = rgba[1], slot->b = rgba[2], slot->a = rgba[3];
            slot->hasDark = hasDark;
            slot->dr = dark[0], slot->dg = dark[1], slot->db = dark[2];
        }
        return true;
    }

    // ---- constraints ----

    spConstraintData* findConstraint(int type, const char* name) {
        // A plain walk, with a negative type matching the three kinds. Constraint names are unique
        // across the kinds, so there is one match at most. The result does not depend on the
        // list's order, which readConstraints changes when it sorts.
        for (int i = 0; i < data_->constraintsCount; ++i) {
            spConstraintData* c = data_->constraints[i];
            // The constraint being read is listed before it has a name.
            if ((type < 0 || c->type == type) && c->name && strcmp(c->name, name) == 0) {
                return c;
            }
        }
        return nullptr;
    }

    bool isDescendant(const spBoneData* bone, const spBoneData* ancestor) {
        // The bone itself counts as its own descendant. The walk ends because a bone's parent was
        // read before it, so the chain reaches the first bone and its null parent.
        for (; bone; bone = bone->parent) {
            if (bone == ancestor) {
                return true;
            }
        }
        return false;
    }

    // What the three kinds share: name, order, skin and the bones.
    bool readConstraintCommon(const Value& c, spConstraintData* constraint, const std::string& where) {
        // Called right after addConstraint, when the record is listed but still nameless. It fills
        // what the kinds share and leaves the target to the callers, as paths aim at a slot and
        // the others at a bone.
        const char* name;
        bool skin = false;
        int order = 0;
        if (!text(c, "name", &name, where) || !integer(c, "order", 0, -kMaxItems, kMaxItems, &order, where) ||
            !flag(c, "skin", false, &skin, where)) {
            return false;
        }
        if (!name) {
            return fail(where + ": no name");
        }
        // Must run before the name is stored, or the constraint would find itself and be taken for
        // a duplicate. The type -1 makes names unique over the kinds together, so an IK and a path
        // constraint cannot share one.
        if (findConstraint(-1, name)) {
            return fail(where + ": constraint name given twice: " + name);
        }
        if (!intern(name, &constraint->name)) {
            return false;
        }
        constraint->order = order;
        constraint->skinRequired = skin;
        const Value* bones = member(c, "bones");
        if (!bones || !isArray(*bones, where + ".bones") || bones->Empty()) {
            // A value that is not a list already has its fault from isArray and keeps it. A
            // missing or empty list gets its text here.
            return bones && !bones->IsArray() ? false : fail(where + ": a constraint needs bones");
        }
        if (!(constraint->bones = newCounted<const spBoneData*>(bones->Size()))) {
            return false;
        }
        for (unsigned i = 0; i < bones->Size(); ++i) {
            const Value& b = (*bones)[i];
            const spBoneData* bone = b.IsString() ? findBone(b.GetString()) : nullptr;
            if (!bone) {
                return fail(where + ".bones: bone not found: " + (b.IsString() ? b.GetString() : "(not a name)"));
            }
            // Compares with the bones taken so far. bonesCount goes up with each accepted bone, so
            // on a fault the list ends at the last good one.
            for (int k = 0; k < constraint->bonesCount; ++k) {
                if (constraint->bones[k] == bone) {
                    return fail(where + ".bones: bone given twice: " + bone->name);
                }
            }
            constraint->bones[constraint->bonesCount++] = bone;
        }
        return true;
    }

    // Null stands for a fault whose text is already set, so callers just test the pointer.
    const spBoneData* targetBone(const Value& c, const std::string& where) {
        const char* name;
        if (!text(c, "target", &name, where)) {
            return nullptr;
        }
        const spBoneData* bone = name ? findBone(name) : nullptr;
        if (!bone) {
            fail(where + ": target bone not found: " + (name ? name : "(none)"));
        }
        return bone;
    }

    // Makes the record and puts it at the end of the common list before its fields are read, so a
    // fault in them does not lose it. T must begin with its spConstraintData, named super: the
    // list stores pointers to that part, and readConstraints casts them back to the full record.
    template <typename T>
    T* addConstraint(int type) {
        if (!made(sizeof(T) + sizeof(spConstraintData*))) {
            return nullptr;
        }
        T* constraint = spNew<T>();
        constraint->super.type = type;
        // The list grows by one place per constraint, copying the earlier pointers. The records
        // themselves do not move, so the pointer returned to the caller stays good when more
        // constraints are added.
        auto** grown = newArray<spConstraintData*>(size_t(data_->constraintsCount) + 1);
        if (data_->constraintsCount) {
            memcpy(grown, data_->constraints, sizeof(spConstraintData*) * size_t(data_->constraintsCount));
        }
        grown[data_->constraintsCount++] = &constraint->super;
        spFree(data_->constraints);
        data_->constraints = grown;
        return constraint;
    }

    // The result is the place of the text among modes, so a caller must list the texts in the
    // order of the enum's values. For the spacing modes "length", "fixed", "percent", the text
    // "fixed" gives 1. An absent key gives the fallback, which need not be the first.
    bool readMode(const Value& c, const char* key, std::initializer_list<const char*> modes, int fallback, int* out,
                  const std::string& where) {
        const char* name;
        if (!text(c, key, &name, where)) {
            return false;
        }
        *out = fallback;
        if (!name) {
            return true;
        }
        int m = 0;
        for (const char* mode : modes) {
            if (strcmp(name, mode) == 0) {
                *out = m;
                return true;
            }
            ++m;
        }
        return fail(where + "." + key + ": mode not supported: " + name);
    }

    bool readConstraints(const Value& root) {
        const Value* lists[3] = {member(root, "ik"), member(root, "transform"), member(root, "path")};
        const char* const kinds[3] = {"ik", "transform", "path"};
        // The cap holds for the three kinds together and is tested before a record is made.
        size_t total = 0;
        for (int kind = 0; kind < 3; ++kind) {
            if (lists[kind]) {
                if (!isArray(*lists[kind], kinds[kind])) {
                    return false;
                }
                total += lists[kind]->Size();
            }
        }
        if (total > size_t(kMaxItems)) {
            return fail("constraints: too many");
        }
        // Kinds are read in the order ik, transform, path, whatever their order in the file. The
        // stable sort at the end keeps that order for constraints with equal "order" values, so
        // changing it here would change how ties are applied.
        for (int kind = 0; kind < 3; ++kind) {
            if (!lists[kind]) {
                continue;
            }
            for (unsigned i = 0; i < lists[kind]->Size(); ++i) {
                const Value& c = (*lists[kind])[i];
                std::string where = std::string(kinds[kind]) + "[" + std::to_string(i) + "]";
                bool ok = kind == 0 ? readIk(c, where) : kind == 1 ? readTransform(c, where) : readPath(c, where);
                if (!ok) {
                    return false;
                }
            }
        }
        // Per kind, in file order, for the timelines and the skins.
        if (!made(3 * sizeof(void*) * (size_t(data_->constraintsCount) + 1))) {
            return false;
        }
        // These lists have room for the constraints of the three kinds together, so no count per
        // kind is needed beforehand. The extra place keeps the size above zero when there are
        // none.
        data_->ikConstraints = newArray<spIkConstraintData*>(size_t(data_->constraintsCount) + 1);
        data_->transformConstraints = newArray<spTransformConstraintData*>(size_t(data_->constraintsCount) + 1);
        data_->pathConstraints = newArray<spPathConstraintData*>(size_t(data_->constraintsCount) + 1);
        // An index counts within its kind and is given before the sort, so it follows the file.
        // With ik A of order 2, ik C of order 1 and transform B of order 0, A gets 0, C gets 1 and
        // B gets 0, while the sorted common list becomes B, C, A. Timelines store this index as
        // their target, so it must match the lists per kind and not the sorted one.
        for (int i = 0; i < data_->constraintsCount; ++i) {
            spConstraintData* c = data_->constraints[i];
            switch (c->type) {
            case SP_CONSTRAINT_IK:
                c->index = data_->ikConstraintsCount;
                data_->ikConstraints[data_->ikConstraintsCount++] = reinterpret_cast<spIkConstraintData*>(c);
                break;
            case SP_CONSTRAINT_TRANSFORM:
                c->index = data_->transformConstraintsCount;
                data_->transformConstraints[data_->transformConstraintsCount++] =
                    reinterpret_cast<spTransformConstraintData*>(c);
                break;
            default:
                c->index = data_->pathConstraintsCount;
                data_->pathConstraints[data_->pathConstraintsCount++] = reinterpret_cast<spPathConstraintData*>(c);
                break;
            }
        }
        // Applied by order; ties by kind (already the list order), then file order.
        std::stable_sort(data_->constraints, data_->constraints + data_->constraintsCount,
                         [](const spConstraintData* a, const spConstraintData* b) { return a->order < b->order; });
        return true;
    }

    bool readIk(const Value& c, const std::string& where) {
        if (!keys(c, {"name", "order", "skin", "bones", "target", "mix", "softness", "bendPositive", "compress",
                      "stretch", "uniform"},
                  where)) {
            return false;
        }
        // Added ahead of the shared part because that part looks for duplicate names in the common
        // list and stores bones in the record.
        auto* ik = addConstraint<spIkConstraintData>(SP_CONSTRAINT_IK);
        if (!ik || !readConstraintCommon(c, &ik->super, where)) {
            return false;
        }
        // One or two bones are supported, and for two the second must hang directly on the first;
        // a bone in between is refused.
        if (ik->super.bonesCount > 2) {
            return fail(where + ": IK takes one or two bones");
        }
        if (ik->super.bonesCount == 2 && ik->super.bones[1]->parent != ik->super.bones[0]) {
            return fail(where + ": the second bone's parent must be the first");
        }
        if (!(ik->target = targetBone(c, where))) {
            return false;
        }
        // A target at or below a constrained bone would move whenever the constraint turns that
        // bone, so what is aimed at would depend on the result. The walk from the target upwards
        // finds both cases, since isDescendant counts the bone itself.
        for (int i = 0; i < ik->super.bonesCount; ++i) {
            if (isDescendant(ik->target, ik->super.bones[i])) {
                return fail(where + ": the target is a constrained bone or below one");
            }
        }
        bool bend = true, compress = false, stretch = false, uniform = false;
        if (!number(c, "mix", 1, &ik->mix, where) || !number(c, "softness", 0, &ik->softness, where) ||
            !flag(c, "bendPositive", true, &bend, where) || !flag(c, "compress", false, &compress, where) ||
            !flag(c, "stretch", false, &stretch, where) || !flag(c, "uniform", false, &uniform, where)) {
            return false;
        }
        // Softness is a length and takes the load's scale; mix is a ratio and does not.
        // readValueFrames scales the softness of IK frames the same way, and the two have to
        // agree.
        ik->softness *= scale_;
        ik->bendDirection = bend ? 1 : -1;
        ik->compress = compress, ik->stretch = stretch, ik->uniform = uniform;
        return true;
    }

    bool readTransform(const Value& c, const std::string& where) {
        if (!keys(c, {"name", "order", "skin", "bones", "target", "rotation", "x", "y", "scaleX", "scaleY", "shearY",
                      "rotateMix", "translateMix", "scaleMix", "shearMix", "local", "relative"},
                  where)) {
            return false;
        }
        auto* t = addConstraint<spTransformConstraintData>(SP_CONSTRAINT_TRANSFORM);
        // The steps share one condition because each leaves its own text on failure, including the
        // budget's when the record could not be made.
        if (!t || !readConstraintCommon(c, &t->super, where) || !(t->target = targetBone(c, where))) {
            return false;
        }
        // Refuses the target itself among the constrained bones. A target further down the tree is
        // let through, in contrast to the IK check.
        for (int i = 0; i < t->super.bonesCount; ++i) {
            if (t->super.bones[i] == t->target) {
                return fail(where + ": the target is a constrained bone");
            }
        }
        bool local = false, relative = false;
        if (!number(c, "rotation", 0, &t->offsetRotation, where) || !number(c, "x", 0, &t->offsetX, where) ||
            !number(c, "y", 0, &t->offsetY, where) || !number(c, "scaleX", 0, &t->offsetScaleX, where) ||
            !number(c, "scaleY", 0, &t->offsetScaleY, where) || !number(c, "shearY", 0, &t->offsetShearY, where) ||
            !number(c, "rotateMix", 1, &t->rotateMix, where) || !number(c, "translateMix", 1, &t->translateMix, where) ||
            !number(c, "scaleMix", 1, &t->scaleMix, where) || !number(c, "shearMix", 1, &t->shearMix, where) ||
            !flag(c, "local", false, &local, where) || !flag(c, "relative", false, &relative, where)) {
            return false;
        }
        // Offsets in x and y are distances and take the scale. The offsets for rotation, scale and
        // shear do not.
        t->offsetX *= scale_, t->offsetY *= scale_;
        t->local = local, t->relative = relative;
        return true;
    }

    bool readPath(const Value& c, const std::string& where) {
        if (!keys(c, {"name", "order", "skin", "bones", "target", "positionMode", "spacingMode", "rotateMode",
                      "rotation", "position", "spacing", "rotateMix", "translateMix"},
                  where)) {
            return false;
        }
        auto* p = addConstraint<spPathConstraintData>(SP_CONSTRAINT_PATH);
        if (!p || !readConstraintCommon(c, &p->super, where)) {
            return false;
        }
        const char* target;
        if (!text(c, "target", &target, where)) {
            return false;
        }
        // A path constraint aims at a slot, whose attachment can supply the path, and not at a
        // bone. The slots have been read by now, so an unknown name is a fault at once.
        if (!target || !(p->target = findSlot(target))) {
            return fail(where + ": target slot not found: " + (target ? target : "(none)"));
        }
        int positionMode, spacingMode, rotateMode;
        // The texts' order must match the enums, as readMode returns the place in the list. Absent
        // keys give percent for the position, length for the spacing and tangent for the rotation.
        if (!readMode(c, "positionMode", {"fixed", "percent"}, SP_POSITION_MODE_PERCENT, &positionMode, where) ||
            !readMode(c, "spacingMode", {"length", "fixed", "percent"}, SP_SPACING_MODE_LENGTH, &spacingMode, where) ||
            !readMode(c, "rotateMode", {"tangent", "chain", "chainScale"}, SP_ROTATE_MODE_TANGENT, &rotateMode,
                      where) ||
            !number(c, "rotation", 0, &p->offsetRotation, where) || !number(c, "position", 0, &p->position, where) ||
            !number(c, "spacing", 0, &p->spacing, where) || !number(c, "rotateMix", 1, &p->rotateMix, where) ||
            !number(c, "translateMix", 1, &p->translateMix, where)) {
            return false;
        }
        p->positionMode = positionMode, p->spacingMode = spacingMode, p->rotateMode = rotateMode;
        // A fixed position is a distance along the path and takes the scale, while a percent
        // position is a share of its length. At scale 0.5 a fixed 100 becomes 50 and a percent
        // 0.25 stays 0.25. Spacing follows the same rule, with both length and fixed as distances.
        // readConstraintTimelines repeats the rule for animated values.
        if (positionMode == SP_POSITION_MODE_FIXED) {
            p->position *= scale_;
        }
        if (spacingMode != SP_SPACING_MODE_PERCENT) {
            p->spacing *= scale_;
        }
        return true;
    }

    // ---- skins ----

    // 3.8: the skin-required bones and constraints a skin lists.
    bool readSkinLists(const Value& s, spSkin* skin, const std::string& where) {
        // Missing lists are accepted. The names are checked against bones and constraints that
        // exist, so this must run after both have been read.
        const Value* bones = member(s, "bones");
        if (bones) {
            if (!isArray(*bones, where + ".bones")) {
                return false;
            }
            // One place more than listed, so an empty list does not ask for a block of size zero.
            if (!(skin->bones = newCounted<const spBoneData*>(bones->Size() + 1))) {
                return false;
            }
            for (unsigned i = 0; i < bones->Size(); ++i) {
                const Value& b = (*bones)[i];
                const spBoneData* bone = b.IsString() ? findBone(b.GetString()) : nullptr;
                if (!bone) {
                    return fail(where + ".bones: bone not found");
                }
                skin->bones[skin->bonesCount++] = bone;
            }
        }
        // The places in this list are passed to findConstraint as the type below, so they must
        // agree with the values of the SP_CONSTRAINT kinds.
        const char* const kinds[3] = {"ik", "transform", "path"};
        size_t total = 0;
        for (const char* kind : kinds) {
            const Value* list = member(s, kind);
            if (list && !isArray(*list, where + "." + kind)) {
                return false;
            }
            total += list ? list->Size() : 0;
        }
        // The three lists end up in one array, in the order ik, transform, path, which is why
        // their sizes are added up first.
        if (!(skin->constraints = newCounted<const spConstraintData*>(total + 1))) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            const Value* list = member(s, kinds[k]);
            for (unsigned i = 0; list && i < list->Size(); ++i) {
                const Value& c = (*list)[i];
                const spConstraintData* constraint = c.IsString() ? findConstraint(k, c.GetString()) : nullptr;
                if (!constraint) {
                    return fail(where + "." + kinds[k] + ": constraint not found");
                }
                skin->constraints[skin->constraintsCount++] = constraint;
            }
        }
        return true;
    }

    // The attachments of a skin's slots. Paths of faults are spelled out
    // only when one happens: a slot name or attachment key may be long and
    // used many times.
    bool readSkinAttachments(spSkin* skin, const Value& slots, const std::string& where) {
        // The members are slot names, and below them attachment keys. Both levels are checked for
        // duplicates, so an attachment is not added twice under the same slot and key from one
        // skin object.
        if (!names(slots, where)) {
            return false;
        }
        for (auto slot = slots.MemberBegin(); slot != slots.MemberEnd(); ++slot) {
            const char* slotName = slot->name.GetString();
            // A lambda, so the text is put together only if a fault below needs it.
            auto slotWhere = [&] { return where + "." + slotName; };
            int slotIndex = slotIndexOf(slotName);
            if (slotIndex < 0) {
                return fail(slotWhere() + ": slot not found");
            }
            // Here and below the reader gets the empty path, and the slot's place is put in front
            // of its text on failure. failAt leaves a budget refusal as it is.
            if (!names(slot->value, here())) {
                return failAt(slotWhere());
            }
            for (auto a = slot->value.MemberBegin(); a != slot->value.MemberEnd(); ++a) {
                if (!readAttachment(skin, slotIndex, slotName, a->name.GetString(), a->value)) {
                    return failAt(slotWhere() + "." + a->name.GetString());
                }
            }
        }
        return true;
    }

    // Expects data_->skins to have room already; readSkins makes the list at full size in both of
    // its forms. The name is kept from the pool, so the skin does not refer to the document.
    bool addSkin(const char* name, spSkin** out) {
        const char* kept;
        if (!made(sizeof(spSkin)) || !intern(name, &kept)) {
            return false;
        }
        *out = spSkin_create(kept);
        data_->skins[data_->skinsCount++] = *out;
        return true;
    }

    bool readSkins(const Value* skins) {
        if (!skins) {
            return true;
        }
        // From 3.8 on, skins are a list of objects with a name and their own bone and constraint
        // lists. Before that they are one object from skin name to slots. The version decides, not
        // the shape of the value.
        if (version_ >= 308) {
            if (!isArray(*skins, "skins")) {
                return false;
            }
            if (!(data_->skins = newCounted<spSkin*>(skins->Size() + 1))) {
                return false;
            }
            for (unsigned i = 0; i < skins->Size(); ++i) {
                const Value& s = (*skins)[i];
                std::string where = "skins[" + std::to_string(i) + "]";
                const char* name;
                if (!keys(s, {"name", "attachments", "bones", "ik", "transform", "path"}, where) ||
                    !text(s, "name", &name, where)) {
                    return false;
                }
                if (!name) {
                    return fail(where + ": no name");
                }
                // The names stand in values here and not in keys, so names() cannot find
                // duplicates. Looking among the skins added so far does.
                if (spSkeletonData_findSkin(data_, name)) {
                    return fail(where + ": skin name given twice: " + name);
                }
                spSkin* skin;
                if (!addSkin(name, &skin)) {
                    return false;
                }
                where = std::string("skins.") + name;
                // The path now uses the skin's name in place of its number, the same form the
                // older files get. The lists come before the attachments, which may be absent.
                if (!readSkinLists(s, skin, where)) {
                    return false;
                }
                if (const Value* attachments = member(s, "attachments")) {
                    if (!readSkinAttachments(skin, *attachments, where)) {
                        return false;
                    }
                }
            }
            return true;
        }
        // A list in an older file gets a text of its own, as the general one, "expected an
        // object", would not point to the version as the cause.
        if (skins->IsArray()) {
            return fail("skins: a list of skins needs a 3.8 file");
        }
        if (!names(*skins, "skins")) {
            return false;
        }
        if (!(data_->skins = newCounted<spSkin*>(skins->MemberCount()))) {
            return false;
        }
        // The keys are the skin names, already known to be unique from names() above. A skin is
        // listed before its attachments are read, so a fault in them leaves nothing unowned.
        for (auto s = skins->MemberBegin(); s != skins->MemberEnd(); ++s) {
            spSkin* skin;
            if (!addSkin(s->name.GetString(), &skin) ||
                !readSkinAttachments(skin, s->value, std::string("skins.") + s->name.GetString())) {
                return false;
            }
        }
        return true;
    }

    // Positions for n vertices, unweighted (2 n numbers) or weighted.
    bool readVertices(const Value& o, int n, spVertexAttachment* attachment, const std::string& where) {
        // Decides between two layouts by the length of the list and sets worldVerticesLength, the
        // number of x and y values, for both. On return the attachment's arrays are its own
        // copies.
        const Value* v = member(o, "vertices");
        if (!v) {
            return fail(where + ": no vertices");
        }
        std::vector<float> values;
        // Read with a scale of 1, because in the weighted layout the numbers are a mix of counts,
        // bone indices, positions and weights, and the layout is not known yet.
        if (!floats(*v, 1, &values, where + ".vertices")) {
            return false;
        }
        attachment->worldVerticesLength = n * 2;
        // Two numbers a vertex mean plain positions. A weighted vertex takes at least 1 + 4 = 5
        // numbers, so a weighted list for n vertices has 5 n or more and cannot be mistaken for
        // this case. bones stays unset, which marks the attachment as unweighted.
        if (values.size() == size_t(n) * 2) {
            for (float& value : values) {
                value *= scale_;
            }
            if (!made(values.size() * sizeof(float))) {
                return false;
            }
            attachment->verticesCount = int(values.size());
            attachment->vertices = copyFloats(values);
            return true;
        }
        // A weighted vertex is a bone count followed by bone, x, y and weight for each bone. The
        // numbers 2, 0, 10, 0, 0.5, 1, -10, 0, 0.5 at scale 1 give the bones 2, 0, 1 and the
        // weights 10, 0, 0.5, -10, 0, 0.5.
        std::vector<int> bones;
        std::vector<float> weights;
        size_t at = 0;
        for (int vertex = 0; vertex < n; ++vertex) {
            int count = 0;
            // The count is taken from the document's own number, so it is checked as a whole
            // number before it serves as a length. The end of the list is tested first, as too few
            // vertices would otherwise read past it.
            if (at >= values.size() || !toInt((*v)[unsigned(at)], 1, kMaxWeightsPerVertex, &count, here())) {
                return fail(where + ".vertices: weighted list does not match the vertex count");
            }
            ++at;
            // at is no more than the size here, because it was below it before the step, so the
            // subtraction cannot wrap around.
            if (values.size() - at < size_t(count) * 4) {
                return fail(where + ".vertices: weighted list too short");
            }
            bones.push_back(count);
            for (int k = 0; k < count; ++k, at += 4) {
                int bone = 0;
                // The index refers to the skeleton's bones, which are complete by now. Checking it
                // here lets the pose code use it as a direct index.
                if (!toInt((*v)[unsigned(at)], 0, data_->bonesCount - 1, &bone, here())) {
                    return failAt(where + ".vertices bone index");
                }
                bones.push_back(bone);
                // x and y are positions relative to the bone and take the scale; the weight is a
                // ratio and does not.
                weights.push_back(values[at + 1] * scale_);
                weights.push_back(values[at + 2] * scale_);
                weights.push_back(values[at + 3]);
            }
        }
        // Numbers left over after the last vertex mean that the list and the vertex count
        // disagree, even though each vertex could be read.
        if (at != values.size()) {
            return fail(where + ".vertices: weighted list does not match the vertex count");
        }
        if (!made(bones.size() * sizeof(int) + weights.size() * sizeof(float))) {
            return false;
        }
        // bonesCount is the length of the int list including the counts, not the number of bones.
        // One vertex on two bones gives 3.
        attachment->bonesCount = int(bones.size());
        attachment->bones = newArray<int>(bones.size());
        memcpy(attachment->bones, bones.data(), bones.size() * sizeof(int));
        attachment->verticesCount = int(weights.size());
        attachment->vertices = copyFloats(weights);
        return true;
    }

    // What one attachment is charged when it is made. A region's four corners are known here, so
    // their render vertices are included. A mesh's depend on its vertex count: readMesh charges
    // them later, and linkMeshes does so for links that need coordinates of their own.
    static size_t recordBytes(spAttachmentType type) {
        switch (type) {
        case SP_ATTACHMENT_REGION: return sizeof(spRegionAttachment) + 4 * kRenderVertexBytes;
        case SP_ATTACHMENT_MESH:
        case SP_ATTACHMENT_LINKED_MESH: return sizeof(spMeshAttachment);
        case SP_ATTACHMENT_PATH: return sizeof(spPathAttachment);
        case SP_ATTACHMENT_POINT: return sizeof(spPointAttachment);
        case SP_ATTACHMENT_CLIPPING: return sizeof(spClippingAttachment);
        default: return sizeof(spBoundingBoxAttachment);
        }
    }

    // Made through the loader and added to the skin under its key (the
    // skin's entries grow by doubling: two entries are counted).
    spAttachment* create(spSkin* skin, int slotIndex, const char* key, spAttachmentType type, const char* name,
                         const char* path) {
        if (!made(recordBytes(type) + 2 * sizeof(spSkinEntry))) {
            return nullptr;
        }
        spAttachment* attachment = spAttachmentLoader_createAttachment(loader_, skin, type, name, path);
        if (!attachment) {
            // Copies the loader's text before failing. It starts with a colon because the caller
            // puts the attachment's place directly in front.
            std::string why = loader_->error1 ? std::string(loader_->error1) + (loader_->error2 ? loader_->error2 : "")
                                              : "the loader made no attachment";
            fail(": " + why);
            return nullptr;
        }
        // Added to the skin right away, before its fields are read, so a fault in them leaves the
        // attachment reachable for disposal with the data.
        spSkin_addAttachment(skin, slotIndex, key, attachment);
        return attachment;
    }

    // Faults are worded without the attachment's place, which the caller
    // puts in front (here() is the empty path).
    bool readAttachment(spSkin* skin, int slotIndex, const char* slotName, const char* fileKey, const Value& a) {
        // Bound to the member behind here(), so the reference holds for the whole call. Texts
        // built from it start with a dot or a colon, and readSkinAttachments completes them.
        const std::string& where = here();
        if (!isObject(a, where)) {
            return false;
        }
        const char *typeName, *fileName, *filePath;
        if (!text(a, "type", &typeName, where) || !text(a, "name", &fileName, where) ||
            !text(a, "path", &filePath, where)) {
            return false;
        }
        const char *key, *name, *path;
        if (!intern(fileKey, &key) || !intern(fileName, &name)) {
            return false;
        }
        // The defaults chain: no name means the key, and no path means the name. Key "head" alone
        // gives "head" for both; with the name "h2" the path becomes "h2" as well. The loader gets
        // name and path, while the skin files the attachment under the key.
        name = name ? name : key;
        if (!intern(filePath, &path)) {
            return false;
        }
        path = path ? path : name;
        // An attachment without a type is a region.
        std::string type = typeName ? typeName : "region";
        float rgba[4] = {1, 1, 1, 1};
        if (type == "region") {
            enum { kX = 3, kY, kScaleX, kScaleY, kRotation, kWidth, kHeight, kColor };
            // The enum starts at 3 because type, name and path hold places 0 to 2 and have been
            // read above. Its order must follow the list of names below.
            const Value* found[kColor + 1];
            if (!keys(a, {"type", "name", "path", "x", "y", "scaleX", "scaleY", "rotation", "width", "height", "color"},
                      where, found) ||
                !color(found[kColor], "color", rgba, where)) {
                return false;
            }
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_REGION, name, path);
            if (!attachment) {
                return false;
            }
            auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
            region->path = path;
            if (!number(found[kX], "x", 0, &region->x, where) || !number(found[kY], "y", 0, &region->y, where) ||
                !number(found[kScaleX], "scaleX", 1, &region->scaleX, where) ||
                !number(found[kScaleY], "scaleY", 1, &region->scaleY, where) ||
                !number(found[kRotation], "rotation", 0, &region->rotation, where) ||
                !number(found[kWidth], "width", 32, &region->width, where) ||
                !number(found[kHeight], "height", 32, &region->height, where)) {
                return false;
            }
            // Position and size take the scale, the region's own scale factors do not. The absent
            // width or height of 32 is scaled like one from the file.
            region->x *= scale_, region->y *= scale_, region->width *= scale_, region->height *= scale_;
            region->r = rgba[0], region->g = rgba[1], region->b = rgba[2], region->a = rgba[3];
            // Runs once position, size, scale and rotation are final, as the corner offsets are
            // worked out from them.
            spRegionAttachment_updateOffset(region);
            // Comes last, when the attachment is complete, so the loader can derive its own data
            // from finished fields.
            spAttachmentLoader_configureAttachment(loader_, attachment);
            return true;
        }
        if (type == "mesh" || type == "linkedmesh") {
            bool linked = type == "linkedmesh";
            // The keys both forms share come first, in the same places.
            enum { kColor = 3, kWidth, kHeight, kParent, kSkin, kDeform };
            // Sized for the longer form, the 11 keys of a full mesh; a linked mesh has 9. Places 6
            // to 8 mean parent, skin and deform for a linked mesh, but uvs, triangles and vertices
            // for a full one, so kParent, kSkin and kDeform may be used in the linked case alone.
            const Value* found[11];
            if (linked ? !keys(a, {"type", "name", "path", "color", "width", "height", "parent", "skin", "deform"},
                               where, found)
                       : !keys(a, {"type", "name", "path", "color", "width", "height", "uvs", "triangles", "vertices",
                                   "hull", "edges"},
                               where, found)) {
                return false;
            }
            if (!color(found[kColor], "color", rgba, where)) {
                return false;
            }
            spAttachment* attachment =
                create(skin, slotIndex, key, linked ? SP_ATTACHMENT_LINKED_MESH : SP_ATTACHMENT_MESH, name, path);
            if (!attachment) {
                return false;
            }
            auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
            mesh->path = path;
            mesh->r = rgba[0], mesh->g = rgba[1], mesh->b = rgba[2], mesh->a = rgba[3];
            if (!number(found[kWidth], "width", 0, &mesh->width, where) ||
                !number(found[kHeight], "height", 0, &mesh->height, where)) {
                return false;
            }
            // Scaled for both forms, before the linked one leaves this path.
            mesh->width *= scale_, mesh->height *= scale_;
            if (linked) {
                const char *parent, *skinName;
                bool deform = true;
                if (!text(found[kParent], "parent", &parent, where) || !text(found[kSkin], "skin", &skinName, where) ||
                    !flag(found[kDeform], "deform", true, &deform, where)) {
                    return false;
                }
                if (!parent) {
                    return fail(where + ": linked mesh without parent");
                }
                // Set before the link is resolved, so it is in place when linkMeshes attaches the
                // parent.
                mesh->inheritDeform = deform;
                // Queued, since the parent may stand later in the file or in another skin. Until
                // linkMeshes has run, the mesh has neither vertices nor coordinates, and so the
                // loader's configure step is left to that method too. The texts in the queue are
                // pointers, which the document and the pool keep in place until the build ends.
                links_.push_back(
                    {mesh, skinName ? skinName : "default", slotIndex, parent, skin->name, slotName, fileKey});
                return true;
            }
            return readMesh(a, mesh, where);
        }
        if (type == "boundingbox" || type == "path" || type == "clipping") {
            // The three types share the vertex count and the vertices, so they take one path and
            // part again for their own fields.
            bool isPath = type == "path", isClipping = type == "clipping";
            if (isPath ? !keys(a, {"type", "name", "vertexCount", "vertices", "color", "closed", "constantSpeed",
                                   "lengths"},
                               where)
                : isClipping ? !keys(a, {"type", "name", "vertexCount", "vertices", "color", "end"}, where)
                             : !keys(a, {"type", "name", "vertexCount", "vertices", "color"}, where)) {
                return false;
            }
            int n = 0;
            // The fallback of -1 lies outside the allowed range, so it can come from a missing key
            // alone and is turned into its own fault below.
            if (!color(a, "color", rgba, where) || !integer(a, "vertexCount", -1, 1, kMaxItems, &n, where)) {
                return false;
            }
            if (n < 0) {
                return fail(where + ": no vertexCount");
            }
            spAttachmentType kind = isPath ? SP_ATTACHMENT_PATH
                                    : isClipping ? SP_ATTACHMENT_CLIPPING
                                                 : SP_ATTACHMENT_BOUNDING_BOX;
            spAttachment* attachment = create(skin, slotIndex, key, kind, name, path);
            if (!attachment) {
                return false;
            }
            auto* vertexAttachment = reinterpret_cast<spVertexAttachment*>(attachment);
            // The shared part is filled through the common start of the three records, before the
            // fields that differ.
            if (!readVertices(a, n, vertexAttachment, where)) {
                return false;
            }
            if (isPath) {
                auto* p = reinterpret_cast<spPathAttachment*>(attachment);
                p->r = rgba[0], p->g = rgba[1], p->b = rgba[2], p->a = rgba[3];
                bool closed = false, constantSpeed = true;
                std::vector<float> lengths;
                // Lengths are required, in contrast to the two flags, whose absence means an open
                // path with constant speed.
                const Value* l = member(a, "lengths");
                if (!flag(a, "closed", false, &closed, where) ||
                    !flag(a, "constantSpeed", true, &constantSpeed, where) || !l ||
                    !floats(*l, scale_, &lengths, where + ".lengths")) {
                    return l ? false : fail(where + ": no lengths");
                }
                // A point of the path takes three vertices. An open path needs two points, so 6
                // vertices; a closed one can return to its single point, so 3 are enough. A count
                // of 7 fits no number of points and is refused.
                if (n % 3 || n < (closed ? 3 : 6)) {
                    return fail(where + ": a path needs 3 vertices a point and two points (one when closed)");
                }
                // One length per point, so 6 vertices need 2 lengths. They are distances and were
                // read with the load's scale, which keeps them in step with the scaled vertices.
                if (lengths.size() != size_t(n / 3)) {
                    return fail(where + ".lengths: expected vertexCount / 3 lengths");
                }
                if (!made(lengths.size() * sizeof(float))) {
                    return false;
                }
                p->closed = closed, p->constantSpeed = constantSpeed;
                p->lengthsLength = int(lengths.size());
                p->lengths = copyFloats(lengths);
            } else if (isClipping) {
                auto* c = reinterpret_cast<spClippingAttachment*>(attachment);
                c->r = rgba[0], c->g = rgba[1], c->b = rgba[2], c->a = rgba[3];
                const char* end;
                if (!text(a, "end", &end, where)) {
                    return false;
                }
                // Without an "end" the slot pointer stays null. A name that is given must exist,
                // and the slots have been read by now.
                if (end && !(c->endSlot = findSlot(end))) {
                    return fail(where + ": end slot not found: " + end);
                }
            } else {
                auto* box = reinterpret_cast<spBoundingBoxAttachment*>(attachment);
                box->r = rgba[0], box->g = rgba[1], box->b = rgba[2], box->a = rgba[3];
            }
            spAttachmentLoader_configureAttachment(loader_, attachment);
            return true;
        }
        if (type == "point") {
            if (!keys(a, {"type", "name", "x", "y", "rotation", "color"}, where) || !color(a, "color", rgba, where)) {
                return false;
            }
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_POINT, name, path);
            if (!attachment) {
                return false;
            }
            auto* point = reinterpret_cast<spPointAttachment*>(attachment);
            if (!number(a, "x", 0, &point->x, where) || !number(a, "y", 0, &point->y, where) ||
                !number(a, "rotation", 0, &point->rotation, where)) {
                return false;
            }
            // Position takes the scale and rotation does not. The loader's step follows after the
            // colour, when the record is complete.
            point->x *= scale_, point->y *= scale_;
            point->r = rgba[0], point->g = rgba[1], point->b = rgba[2], point->a = rgba[3];
            spAttachmentLoader_configureAttachment(loader_, attachment);
            return true;
        }
        // Reached for types that none of the branches above takes. Nothing has been made for the
        // attachment at this point except its interned names.
        return fail(where + ": attachment type not supported: " + type);
    }

    // Fills the mesh from the coordinates outwards: their number fixes the vertex count, against
    // which vertices, triangle indices and hull are then checked.
    bool readMesh(const Value& a, spMeshAttachment* mesh, const std::string& where) {
        const Value* uvsValue = member(a, "uvs");
        const Value* trianglesValue = member(a, "triangles");
        if (!uvsValue || !trianglesValue) {
            return fail(where + ": a mesh needs uvs and triangles");
        }
        std::vector<float> uvs;
        if (!floats(*uvsValue, 1, &uvs, where + ".uvs")) {
            return false;
        }
        // The cap on pairs keeps the largest vertex index within an unsigned short, the type the
        // triangles are stored in.
        if (uvs.empty() || uvs.size() % 2 || uvs.size() > size_t(kMaxItems) * 2) {
            return fail(where + ".uvs: expected 1 to 65535 pairs");
        }
        int n = int(uvs.size() / 2);
        // The vertex list has to fit the number of coordinate pairs; readVertices refuses it
        // otherwise, in either layout.
        if (!readVertices(a, n, &mesh->super, where)) {
            return false;
        }
        if (!isArray(*trianglesValue, where + ".triangles", kMaxNumbers)) {
            return false;
        }
        unsigned count = trianglesValue->Size();
        // An empty triangle list is refused as well, so a mesh that was read has something to
        // draw.
        if (count == 0 || count % 3) {
            return fail(where + ".triangles: expected a multiple of 3 indices");
        }
        // Region and texture coordinates, the triangles and the render record.
        if (!made(2 * uvs.size() * sizeof(float) + count * sizeof(unsigned short) + size_t(n) * kRenderVertexBytes)) {
            return false;
        }
        mesh->triangles = newArray<unsigned short>(count);
        mesh->trianglesCount = int(count);
        for (unsigned i = 0; i < count; ++i) {
            int index = 0;
            // An index must be below the vertex count n, which makes the cast below lossless and
            // lets later code index the vertices directly.
            if (!toInt((*trianglesValue)[i], 0, n - 1, &index, here())) {
                return failAt(where + ".triangles");
            }
            mesh->triangles[i] = static_cast<unsigned short>(index);
        }
        int hull = 0;
        if (!integer(a, "hull", 0, 0, n, &hull, where)) {
            return false;
        }
        // The file counts hull vertices, the record counts their x and y values: a hull of 4 is
        // stored as 8.
        mesh->hullLength = hull * 2;
        // Kept apart from the final texture coordinates, which the next call derives from them and
        // the mesh's region. linkMeshes also tests this array to tell a mesh that was read in full
        // from a link still waiting.
        mesh->regionUVs = copyFloats(uvs);
        spMeshAttachment_updateUVs(mesh);
        // Runs after triangles and coordinates are set, as the budget step above counted a render
        // record for these n vertices.
        spAttachmentLoader_configureAttachment(loader_, &mesh->super.super);
        return true;
    }

    // Linked meshes of one parent on the same region coordinates have the
    // same texture coordinates: the first holds them (the parent itself when
    // its region is the same) and the others share its array, and with it
    // the loader's render record. Only coordinates that differ are made.
    bool linkMeshes() {
        // The region coordinates as bits: equal bits give equal texture
        // coordinates, and bits order totally.
        using Region = std::array<uint32_t, 5>;
        // Turns the region into a value that can serve as a map key. Comparing bits means that 0.0
        // and -0.0 count as different, which costs a second array at worst and does not give a
        // wrong one.
        auto region = [](const spMeshAttachment* mesh) {
            Region bits;
            const float values[4] = {mesh->regionU, mesh->regionV, mesh->regionU2, mesh->regionV2};
            memcpy(bits.data(), values, sizeof values);
            bits[4] = uint32_t(mesh->regionRotate);
            return bits;
        };
        // Per parent and region, the mesh whose coordinates the others share. Take parent P on
        // region A and the links L1 on A, L2 and L3 on B: L1 shares P's array, L2 gets its own and
        // becomes the holder for B, and L3 shares L2's.
        std::map<std::pair<const spMeshAttachment*, Region>, const spMeshAttachment*> holders;
        for (const PendingLink& link : links_) {
            auto where = [&] { return std::string("skins.") + link.readInSkin + "." + link.slotName + "." + link.key; };
            spSkin* skin = spSkeletonData_findSkin(data_, link.skin);
            if (!skin) {
                return fail(where() + ": skin not found: " + link.skin);
            }
            // The search uses the link's slot, so the skin may differ between link and parent but
            // the slot may not.
            spAttachment* parent = spSkin_getAttachment(skin, link.slotIndex, link.parent);
            auto* parentMesh = reinterpret_cast<spMeshAttachment*>(parent);
            // Only a full mesh can be a parent. A link that has been resolved shows by its own
            // parentMesh, one still waiting by its missing region coordinates, so chains are
            // refused whatever the order of the queue. The null and type tests come first because
            // the pointer was cast before it was known to be a mesh.
            if (!parent || parent->type != SP_ATTACHMENT_MESH || parentMesh->parentMesh ||
                !parentMesh->regionUVs) {
                return fail(where() + ": parent mesh not found: " + link.parent);
            }
            // Comes before the sharing and before the coordinates are made, since both work on
            // what the link takes over from its parent.
            spMeshAttachment_setParentMesh(link.mesh, parentMesh);
            const Region bits = region(link.mesh);
            // A reference to the map's entry, which is created as null on first use. Assigning
            // holder below therefore records it for the links that follow.
            const spMeshAttachment*& holder = holders[{parentMesh, bits}];
            if (!holder && bits == region(parentMesh)) {
                holder = parentMesh;
            }
            if (holder) {
                spMeshAttachment_shareUVs(link.mesh, holder);
            } else {
                // Two floats and one render vertex for each of the parent's vertices. A link that
                // shares coordinates is not charged, as no array is made for it.
                const size_t n = size_t(parentMesh->super.worldVerticesLength / 2);
                if (!made(n * (2 * sizeof(float) + kRenderVertexBytes))) {
                    return false;
                }
                spMeshAttachment_updateUVs(link.mesh);
                holder = link.mesh;
            }
            // The step that readAttachment left out for links. It follows the coordinates, so the
            // loader can see whether they are shared.
            spAttachmentLoader_configureAttachment(loader_, &link.mesh->super.super);
        }
        return true;
    }

    bool readEvents(const Value* events) {
        if (!events) {
            return true;
        }
        // Event names are the object's keys, so this check makes them unique, and the lookup by
        // name in the event timelines has one answer.
        if (!names(*events, "events")) {
            return false;
        }
        if (!(data_->events = newCounted<spEventData*>(events->MemberCount()))) {
            return false;
        }
        for (auto e = events->MemberBegin(); e != events->MemberEnd(); ++e) {
            std::string where = std::string("events.") + e->name.GetString();
            if (!keys(e->value, {"int", "float", "string", "audio", "volume", "balance"}, where) ||
                !made(sizeof(spEventData))) {
                return false;
            }
            // Listed before its name and values are read, so a fault in them leaves the event with
            // the data. The values read here are the defaults for the keys of event timelines.
            spEventData* event = spNew<spEventData>();
            data_->events[data_->eventsCount++] = event;
            if (!intern(e->name.GetString(), &event->name)) {
                return false;
            }
            const char* string;
            int intValue = 0;
            if (!integer(e->value, "int", 0, INT32_MIN, INT32_MAX, &intValue, where) ||
                !number(e->value, "float", 0, &event->floatValue, where) || !text(e->value, "string", &string, where)) {
                return false;
            }
            event->intValue = intValue;
            // No string is the empty one: the editor's binary export writes
            // "" where its JSON leaves "string" out.
            const char* audio;
            if (!intern(string ? string : "", &event->stringValue) || !text(e->value, "audio", &audio, where) ||
                !number(e->value, "volume", 1, &event->volume, where) ||
                !number(e->value, "balance", 0, &event->balance, where) || !intern(audio, &event->audioPath)) {
                return false;
            }
        }
        return true;
    }

    // ---- animations ----

    // The animation's list grows by doubling.
    void appendTimeline(spAnimation* animation, spTimeline* timeline) {
        // The room of just one animation's list is remembered. When another animation comes, its
        // room is taken to be its count, so the next append reallocates and does not write past a
        // list whose true size is unknown here.
        if (animation != timelinesOf_) {
            timelinesOf_ = animation;
            timelinesCapacity_ = animation->timelineCount;
        }
        if (animation->timelineCount == timelinesCapacity_) {
            // Room goes from 0 to 8, 16, 32 and on, so a timeline is copied about once on average.
            // Without the minimum of 8, doubling zero would not grow the list.
            timelinesCapacity_ = std::max(8, timelinesCapacity_ * 2);
            auto** timelines = newArray<spTimeline*>(size_t(timelinesCapacity_));
            if (animation->timelineCount) {
                memcpy(timelines, animation->timelines, sizeof(spTimeline*) * size_t(animation->timelineCount));
            }
            // The old list is freed after its pointers have been copied. The timelines themselves
            // stay where they are.
            spFree(animation->timelines);
            animation->timelines = timelines;
        }
        animation->timelines[animation->timelineCount++] = timeline;
    }
    // Null past the budget (the record and its place in the animation's
    // list, which grows by doubling, are counted).
    spTimeline* newTimeline(spAnimation* animation, spTimelineType type, int frameCount, int stride) {
        // Two pointers are charged for one timeline to cover the spare room and the copies of a
        // list that doubles.
        if (!made(timelineRecordBytes(frameCount, stride) + 2 * sizeof(spTimeline*))) {
            return nullptr;
        }
        spTimeline* timeline = newTimelineRecord(type, frameCount, stride);
        appendTimeline(animation, timeline);
        return timeline;
    }

    bool frameList(const Value* frames, const std::string& where) {
        if (!frames || !isArray(*frames, where)) {
            // A value of the wrong kind or length already has its text from isArray; a missing one
            // gets it here.
            return frames ? false : fail(where + ": no frames");
        }
        return !frames->Empty() || fail(where + ": a timeline needs a frame");
    }

    // The keys every curved frame may have, first in each frame's key list:
    // readers list kFrameKeys' names, then their own, so found[0] to
    // found[4] are these.
    enum FrameKey { kTime, kCurve, kC2, kC3, kC4, kFrameKeys };

    // Time and curve of frame i from its time, curve and 3.8 curve keys (in
    // FrameKey order; a frame without a curve gives time alone); times
    // start at 0 or later and never fall.
    bool frameTime(const Value* const* found, bool curved, spTimeline* timeline, int i, spAnimation* animation,
                   const std::string& where) {
        const Value* timeValue = found[kTime];
        // Timelines without curves have names of their own at these places: place 1 is "name" for
        // events and "offsets" for the draw order. Their found arrays may also be shorter than the
        // curve places. The test of curved comes first so that neither is misread or read past its
        // end.
        const Value* c = curved ? found[kCurve] : nullptr;
        const bool extra = curved && (found[kC2] || found[kC3] || found[kC4]);
        float time = 0;
        if (timeValue && !toFloat(*timeValue, &time, here())) {
            return failAt(where + ".time");
        }
        // Compares with the frame before, so frames must be read and stored in order. Equal times
        // are accepted.
        if (const char* fault = frameTimeFault(timeline, i, time)) {
            return fail(where + ": " + fault);
        }
        timeline->frames[i * timeline->frameStride] = time;
        // The duration grows to the latest frame time over the animation's timelines, including
        // those of events and draw order.
        animation->duration = std::fmax(animation->duration, time);
        // Five floats per frame: the kind of curve, then cx1, cy1, cx2 and cy2.
        float* curve = timeline->curves + i * 5;
        // Tested before the missing curve is accepted, so a stray c2 without a "curve" number is a
        // fault and is not silently dropped.
        if (extra && (version_ < 308 || !c || !c->IsNumber())) {
            return fail(where + ": c2, c3, c4 belong to a 3.8 curve number");
        }
        // Without a curve the five floats stay as the timeline's block was made.
        if (!c) {
            return true;
        }
        if (c->IsString() && strcmp(c->GetString(), "stepped") == 0) {
            curve[0] = SP_CURVE_STEPPED;
            return true;
        }
        curve[0] = SP_CURVE_BEZIER;
        // The same curve in both forms: 3.8 writes "curve": 0.25, "c3": 0.75 and leaves out c2 and
        // c4, whose defaults are 0 and 1; older files write the list 0.25, 0, 0.75, 1. Both store
        // 0.25, 0, 0.75, 1 after the kind.
        if (version_ >= 308) {
            // 3.8: cx1 in "curve", cy1, cx2, cy2 in c2, c3, c4.
            if (!c->IsNumber()) {
                return fail(where + ".curve: expected \"stepped\" or a number");
            }
            if (!(toFloat(*c, &curve[1], here()) || failAt(where + ".curve")) || !number(found[kC2], "c2", 0, &curve[2], where) ||
                !number(found[kC3], "c3", 1, &curve[3], where) || !number(found[kC4], "c4", 1, &curve[4], where)) {
                return false;
            }
        } else {
            // The older form has no defaults: four numbers have to be there.
            if (!c->IsArray() || c->Size() != 4) {
                return fail(where + ".curve: expected \"stepped\" or four numbers");
            }
            for (unsigned k = 0; k < 4; ++k) {
                if (!toFloat((*c)[k], &curve[1 + k], here())) {
                    return failAt(where + ".curve");
                }
            }
        }
        // Checked after both forms have met in the same five floats, so one rule serves both.
        if (const char* fault = curveFault(curve)) {
            return fail(where + ".curve: " + fault);
        }
        return true;
    }

    bool readBoneTimelines(spAnimation* animation, const Value& bones, const std::string& where) {
        if (!names(bones, where)) {
            return false;
        }
        // Paths of faults are built only when one happens (here()).
        for (auto b = bones.MemberBegin(); b != bones.MemberEnd(); ++b) {
            auto boneWhere = [&] { return where + "." + b->name.GetString(); };
            int bone = boneIndexOf(b->name.GetString());
            if (bone < 0) {
                return fail(boneWhere() + ": bone not found");
            }
            // The check admits four kinds, so the choice of type below can treat whatever is left
            // over as shear.
            if (!keys(b->value, {"rotate", "translate", "scale", "shear"}, here())) {
                return failAt(boneWhere());
            }
            for (auto t = b->value.MemberBegin(); t != b->value.MemberEnd(); ++t) {
                std::string_view kind(t->name.GetString(), t->name.GetStringLength());
                auto tWhere = [&] { return boneWhere() + "." + std::string(kind); };
                if (!frameList(&t->value, here())) {
                    return failAt(tWhere());
                }
                bool rotate = kind == "rotate";
                spTimelineType type = rotate ? SP_TIMELINE_ROTATE
                                      : kind == "translate" ? SP_TIMELINE_TRANSLATE
                                      : kind == "scale"     ? SP_TIMELINE_SCALE
                                                            : SP_TIMELINE_SHEAR;
                // An absent value means "no change" for its kind: a factor of 1 for scale, and 0
                // for translation, shear and angle.
                float fallback = type == SP_TIMELINE_SCALE ? 1 : 0;
                // Translations are distances and take the load's scale. For scale and shear the
                // factor is 1, so the multiplication below leaves them alone.
                float valueScale = type == SP_TIMELINE_TRANSLATE ? scale_ : 1;
                // A rotate frame holds time and angle, the other kinds time, x and y, hence
                // strides of 2 and 3.
                spTimeline* timeline = newTimeline(animation, type, int(t->value.Size()), rotate ? 2 : 3);
                if (!timeline) {
                    return false;
                }
                timeline->targetIndex = bone;
                for (unsigned i = 0; i < t->value.Size(); ++i) {
                    const Value& f = t->value[i];
                    auto fWhere = [&] { return tWhere() + "[" + std::to_string(i) + "]"; };
                    // Frame i starts at i * stride, with its time first, written by frameTime, and
                    // its values after it.
                    float* frame = timeline->frames + i * unsigned(timeline->frameStride);
                    // One pass checks the keys and finds the values.
                    const Value* found[kFrameKeys + 2];
                    if (rotate ? !keys(f, {"time", "curve", "c2", "c3", "c4", "angle"}, here(), found)
                               : !keys(f, {"time", "curve", "c2", "c3", "c4", "x", "y"}, here(), found)) {
                        return failAt(fWhere());
                    }
                    if (!frameTime(found, true, timeline, int(i), animation, here())) {
                        return failAt(fWhere());
                    }
                    // The reader's own keys follow the five shared ones, so found[5] is the angle
                    // or x and found[6] is y.
                    if (rotate ? !number(found[kFrameKeys], "angle", 0, &frame[1], here())
                               : !number(found[kFrameKeys], "x", fallback, &frame[1], here()) ||
                                     !number(found[kFrameKeys + 1], "y", fallback, &frame[2], here())) {
                        return failAt(fWhere());
                    }
                    if (!rotate) {
                        frame[1] *= valueScale, frame[2] *= valueScale;
                    }
                }
            }
        }
        return true;
    }

    bool readSlotTimelines(spAnimation* animation, const Value& slots, const std::string& where) {
        if (!names(slots, where)) {
            return false;
        }
        for (auto s = slots.MemberBegin(); s != slots.MemberEnd(); ++s) {
            std::string slotWhere = where + "." + s->name.GetString();
            int slotIndex = slotIndexOf(s->name.GetString());
            if (slotIndex < 0) {
                return fail(slotWhere + ": slot not found");
            }
            if (!keys(s->value, {"attachment", "color", "twoColor"}, slotWhere)) {
                return false;
            }
            for (auto t = s->value.MemberBegin(); t != s->value.MemberEnd(); ++t) {
                // Handled apart because its frames have two colours and the slot has to have a
                // dark one.
                if (strcmp(t->name.GetString(), "twoColor") == 0) {
                    if (!readTwoColorTimeline(animation, slotIndex, t->value, slotWhere + ".twoColor")) {
                        return false;
                    }
                    continue;
                }
                // The keys were checked above and twoColor is gone, so what is not a colour
                // timeline is an attachment timeline.
                bool isColor = strcmp(t->name.GetString(), "color") == 0;
                std::string tWhere = slotWhere + "." + t->name.GetString();
                if (!frameList(&t->value, tWhere)) {
                    return false;
                }
                int count = int(t->value.Size());
                // A colour frame holds time and four channels. An attachment frame holds its time
                // alone, as the names go into a list beside the frames.
                spTimeline* timeline =
                    newTimeline(animation, isColor ? SP_TIMELINE_COLOR : SP_TIMELINE_ATTACHMENT, count, isColor ? 5 : 1);
                if (!timeline) {
                    return false;
                }
                timeline->targetIndex = slotIndex;
                if (!isColor && !(timeline->attachmentNames = newCounted<const char*>(size_t(count)))) {
                    return false;
                }
                for (int i = 0; i < count; ++i) {
                    const Value& f = t->value[unsigned(i)];
                    auto fWhere = [&] { return tWhere + "[" + std::to_string(i) + "]"; };
                    const Value* found[kFrameKeys + 1];
                    if (isColor ? !keys(f, {"time", "curve", "c2", "c3", "c4", "color"}, here(), found)
                                : !keys(f, {"time", "name"}, here(), found)) {
                        return failAt(fWhere());
                    }
                    // Attachment changes have no curve; passing false also keeps frameTime from
                    // taking their "name" at place 1 for one.
                    if (!frameTime(found, isColor, timeline, i, animation, here())) {
                        return failAt(fWhere());
                    }
                    if (isColor) {
                        float* rgba = timeline->frames + i * 5 + 1;
                        // Set before the colour is read, because an absent colour leaves the
                        // channels as they are.
                        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1;
                        if (!color(found[kFrameKeys], "color", rgba, here())) {
                            return failAt(fWhere());
                        }
                    } else {
                        const char* name;
                        // Null is allowed for the name and stays null in the list, which is how a
                        // frame takes the attachment away. The name is not checked against the
                        // skins, as the result depends on the skin in use.
                        if (!text(found[1], "name", &name, here(), true)) {
                            return failAt(fWhere());
                        }
                        if (!intern(name, &timeline->attachmentNames[i])) {
                            return false;
                        }
                    }
                }
            }
        }
        return true;
    }

    bool readTwoColorTimeline(spAnimation* animation, int slotIndex, const Value& frames, const std::string& where) {
        // Requires the slot to have been given a "dark" colour in the setup, even a black one. The
        // slots are complete here, so the flag is final.
        if (!data_->slots[slotIndex]->hasDark) {
            return fail(where + ": the slot has no dark colour");
        }
        if (!frameList(&frames, where)) {
            return false;
        }
        int count = int(frames.Size());
        // Eight floats a frame: time, four light channels and three dark ones.
        spTimeline* timeline = newTimeline(animation, SP_TIMELINE_TWOCOLOR, count, 8);
        if (!timeline) {
            return false;
        }
        timeline->targetIndex = slotIndex;
        for (int i = 0; i < count; ++i) {
            const Value& f = frames[unsigned(i)];
            auto fWhere = [&] { return where + "[" + std::to_string(i) + "]"; };
            float* values = timeline->frames + i * 8 + 1;
            // Light defaults to white. The three dark channels after it keep the value of the
            // fresh block when "dark" is absent.
            for (int k = 0; k < 4; ++k) {
                values[k] = 1;
            }
            const Value* found[kFrameKeys + 2];
            // The checks run in this order because found is filled by the first. The dark colour
            // starts four floats after the light one and has three channels, so it takes six hex
            // digits.
            if (!keys(f, {"time", "curve", "c2", "c3", "c4", "light", "dark"}, here(), found) ||
                !frameTime(found, true, timeline, i, animation, here()) ||
                !color(found[kFrameKeys], "light", values, here()) ||
                !color(found[kFrameKeys + 1], "dark", values + 4, here(), 3)) {
                return failAt(fWhere());
            }
        }
        return true;
    }

    // IK, transform and path timelines: constraint name to frames.
    bool readConstraintTimelines(spAnimation* animation, const Value& constraints, int kind, const std::string& where) {
        if (!names(constraints, where)) {
            return false;
        }
        for (auto c = constraints.MemberBegin(); c != constraints.MemberEnd(); ++c) {
            std::string cWhere = where + "." + c->name.GetString();
            // The search is limited to the kind, so a path constraint listed under "ik" is
            // reported as not found.
            const spConstraintData* constraint = findConstraint(kind, c->name.GetString());
            if (!constraint) {
                return fail(cWhere + ": constraint not found");
            }
            if (kind == SP_CONSTRAINT_PATH) {
                if (!keys(c->value, {"position", "spacing", "mix"}, cWhere)) {
                    return false;
                }
                auto* path = reinterpret_cast<const spPathConstraintData*>(constraint);
                for (auto t = c->value.MemberBegin(); t != c->value.MemberEnd(); ++t) {
                    std::string name = t->name.GetString();
                    spTimelineType type = name == "position" ? SP_TIMELINE_PATH_POSITION
                                          : name == "spacing" ? SP_TIMELINE_PATH_SPACING
                                                              : SP_TIMELINE_PATH_MIX;
                    // Repeats readPath's rule for the setup values: distances take the scale,
                    // shares of the path's length do not. If the two differed, animated and setup
                    // values would be in different units.
                    float valueScale = 1;
                    if ((type == SP_TIMELINE_PATH_POSITION && path->positionMode == SP_POSITION_MODE_FIXED) ||
                        (type == SP_TIMELINE_PATH_SPACING && path->spacingMode != SP_SPACING_MODE_PERCENT)) {
                        valueScale = scale_;
                    }
                    // A mix timeline has two values a frame, the others one, whose key equals the
                    // timeline's own name, such as "position" within "position". The name is a
                    // local string that outlives the call, so the borrowed pointer holds.
                    if (type == SP_TIMELINE_PATH_MIX
                            ? !readValueFrames(animation, type, constraint->index, t->value,
                                               {{"rotateMix", 1}, {"translateMix", 1}}, 1, cWhere + "." + name)
                            : !readValueFrames(animation, type, constraint->index, t->value, {{name.c_str(), 0}},
                                               valueScale, cWhere + "." + name)) {
                        return false;
                    }
                }
                continue;
            }
            if (kind == SP_CONSTRAINT_TRANSFORM) {
                // The target is the index within the constraint's kind, given before the
                // constraints were sorted. The four mixes default to 1, meaning full effect.
                if (!readValueFrames(animation, SP_TIMELINE_TRANSFORM, constraint->index, c->value,
                                     {{"rotateMix", 1}, {"translateMix", 1}, {"scaleMix", 1}, {"shearMix", 1}}, 1,
                                     cWhere)) {
                    return false;
                }
                continue;
            }
            if (!readValueFrames(animation, SP_TIMELINE_IK, constraint->index, c->value,
                                 {{"mix", 1}, {"softness", 0}}, 1, cWhere, true)) {
                return false;
            }
        }
        return true;
    }

    // One number of a frame: its key in the file and the value it has when the key is absent. The
    // order in a list of these is the order of the floats in the frame.
    struct ValueKey {
        const char* key;
        float fallback;
    };

    // Frames of named numbers (the first scaled by valueScale when it is not
    // 1: only single-value timelines scale); IK frames add bend, compress and
    // stretch after mix and softness.
    bool readValueFrames(spAnimation* animation, spTimelineType type, int target, const Value& frames,
                         std::initializer_list<ValueKey> values, float valueScale, const std::string& where,
                         bool ik = false) {
        if (!frameList(&frames, where)) {
            return false;
        }
        int count = int(frames.Size());
        // Time, the values, then three flags for IK. That gives 6 floats for IK, 5 for transform,
        // 3 for a path's mix and 2 for its position or spacing.
        int stride = 1 + int(values.size()) + (ik ? 3 : 0);
        spTimeline* timeline = newTimeline(animation, type, count, stride);
        if (!timeline) {
            return false;
        }
        timeline->targetIndex = target;
        // The frame keys, the values' keys, then IK's flags; a key given
        // twice keeps its first value.
        std::string_view allowed[kFrameKeys + 4 + 3] = {"time", "curve", "c2", "c3", "c4"};
        // The array above has room for 5 shared keys, 4 values and 3 flags, so a caller may pass
        // at most four values. The transform timeline uses that in full.
        size_t allowedCount = kFrameKeys;
        for (const ValueKey& v : values) {
            allowed[allowedCount++] = v.key;
        }
        // Where the flags start among the found values. IK has two values, so its flags are at 5 +
        // 2 = 7 and the two places after.
        const size_t flags = allowedCount;
        if (ik) {
            allowed[allowedCount++] = "bendPositive";
            allowed[allowedCount++] = "compress";
            allowed[allowedCount++] = "stretch";
        }
        for (int i = 0; i < count; ++i) {
            const Value& f = frames[unsigned(i)];
            auto fWhere = [&] { return where + "[" + std::to_string(i) + "]"; };
            const Value* found[std::size(allowed)];
            // The last argument allows a key to be repeated in a frame; the first value is the one
            // kept.
            if (!keys(f, allowed, allowedCount, here(), found, true) ||
                !frameTime(found, true, timeline, i, animation, here())) {
                return failAt(fWhere());
            }
            float* frame = timeline->frames + i * stride;
            int k = 1;
            for (const ValueKey& v : values) {
                // k counts the floats of the frame, where 0 is the time, while found counts keys,
                // so value k stands at kFrameKeys + k - 1. For the first value that is place 5.
                if (!number(found[kFrameKeys + k - 1], v.key, v.fallback, &frame[k], here())) {
                    return failAt(fWhere());
                }
                ++k;
            }
            if (ik) {
                frame[2] *= scale_;  // softness
                bool bend = true, compress = false, stretch = false;
                if (!flag(found[flags], "bendPositive", true, &bend, here()) ||
                    !flag(found[flags + 1], "compress", false, &compress, here()) ||
                    !flag(found[flags + 2], "stretch", false, &stretch, here())) {
                    return failAt(fWhere());
                }
                // The flags are stored as floats beside the numbers: the bend direction as 1 or
                // -1, the other two as 1 or 0. They take places 3 to 5, after time, mix and
                // softness.
                frame[3] = bend ? 1.0f : -1.0f;
                frame[4] = compress ? 1.0f : 0.0f;
                frame[5] = stretch ? 1.0f : 0.0f;
            } else {
                frame[1] *= valueScale;
            }
        }
        return true;
    }

    bool readDeformTimelines(spAnimation* animation, const Value& deform, const std::string& where) {
        if (!names(deform, where)) {
            return false;
        }
        // Paths of faults are spelled out only when one happens.
        for (auto s = deform.MemberBegin(); s != deform.MemberEnd(); ++s) {
            auto skinWhere = [&] { return where + "." + s->name.GetString(); };
            // The object nests by skin, slot and attachment key, and each level is looked up in
            // what was already built. The skins must be complete and the links resolved, since a
            // linked mesh gets its vertices, and with them its deform length, from its parent.
            spSkin* skin = spSkeletonData_findSkin(data_, s->name.GetString());
            if (!skin) {
                return fail(skinWhere() + ": skin not found");
            }
            if (!names(s->value, here())) {
                return failAt(skinWhere());
            }
            for (auto sl = s->value.MemberBegin(); sl != s->value.MemberEnd(); ++sl) {
                auto slotWhere = [&] { return skinWhere() + "." + sl->name.GetString(); };
                int slotIndex = slotIndexOf(sl->name.GetString());
                if (slotIndex < 0) {
                    return fail(slotWhere() + ": slot not found");
                }
                if (!names(sl->value, here())) {
                    return failAt(slotWhere());
                }
                for (auto at = sl->value.MemberBegin(); at != sl->value.MemberEnd(); ++at) {
                    auto aWhere = [&] { return slotWhere() + "." + at->name.GetString(); };
                    const spAttachment* attachment = spSkin_getAttachment(skin, slotIndex, at->name.GetString());
                    if (!spAttachment_isVertexAttachment(attachment)) {
                        return fail(aWhere() + ": no vertex attachment of that name");
                    }
                    auto* vertexAttachment = reinterpret_cast<const spVertexAttachment*>(attachment);
                    if (!frameList(&at->value, here())) {
                        return failAt(aWhere());
                    }
                    int count = int(at->value.Size());
                    // The number of deform values the attachment takes, which bounds the offset
                    // and the values of each key below.
                    int length = spVertexAttachment_deformLength(vertexAttachment);
                    // A stride of 1: the frames hold the times, and the deform values go into a
                    // list of keys beside them.
                    spTimeline* timeline = newTimeline(animation, SP_TIMELINE_DEFORM, count, 1);
                    if (!timeline) {
                        return false;
                    }
                    timeline->targetIndex = slotIndex;
                    timeline->attachment = attachment;
                    timeline->frameVerticesCount = length;
                    if (!(timeline->deformKeys = newCounted<spDeformKey>(size_t(count)))) {
                        return false;
                    }
                    for (int i = 0; i < count; ++i) {
                        const Value& f = at->value[unsigned(i)];
                        auto fWhere = [&] { return aWhere() + "[" + std::to_string(i) + "]"; };
                        int offset = 0;
                        const Value* found[kFrameKeys + 2];
                        if (!keys(f, {"time", "curve", "c2", "c3", "c4", "offset", "vertices"}, here(), found) ||
                            !frameTime(found, true, timeline, i, animation, here()) ||
                            !integer(found[kFrameKeys], "offset", 0, 0, length, &offset, here())) {
                            return failAt(fWhere());
                        }
                        std::vector<float>& values = deformValues_;
                        // Cleared for each key while the memory is kept, so a long timeline does
                        // not allocate a vector per key.
                        values.clear();
                        // A key without vertices is accepted and stays empty, with no start, count
                        // or array set.
                        if (const Value* v = found[kFrameKeys + 1]) {
                            if (!floats(*v, scale_, &values, ".vertices")) {
                                return failAt(fWhere());
                            }
                        }
                        // The offset was held to 0 to length, so the difference is not negative
                        // and the cast is sound. With a length of 8 and an offset of 6, two values
                        // fit and a third is refused.
                        if (values.size() > size_t(length - offset)) {
                            return fail(fWhere() + ": offset and vertices exceed the deform length");
                        }
                        // Only the values given: a key without data costs
                        // no array.
                        spDeformKey& key = timeline->deformKeys[i];
                        if (!values.empty()) {
                            if (!made(sizeof(float) * values.size())) {
                                return false;
                            }
                            // The key stores just the stretch the file gives: an offset of 4 with
                            // two numbers becomes start 4, count 2. Values outside the stretch are
                            // left for the reader of the key to supply.
                            key.start = offset;
                            key.count = int(values.size());
                            key.values = newArray<float>(values.size());
                            memcpy(key.values, values.data(), sizeof(float) * values.size());
                        }
                    }
                }
            }
        }
        return true;
    }

    bool readEventTimeline(spAnimation* animation, const Value& events, const std::string& where) {
        if (!frameList(&events, where)) {
            return false;
        }
        int count = int(events.Size());
        spTimeline* timeline = newTimeline(animation, SP_TIMELINE_EVENT, count, 1);
        // The list of events is counted and made before the frames are read, so entries not
        // reached before a fault are still in a list the data knows about.
        if (!timeline || !(timeline->events = newCounted<spEvent*>(size_t(count)))) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const Value& f = events[unsigned(i)];
            auto fWhere = [&] { return where + "[" + std::to_string(i) + "]"; };
            const char *name, *string;
            // Events have no curve: time, then their own keys.
            enum { kName = kTime + 1, kInt, kFloat, kString, kVolume, kBalance };
            const Value* found[kBalance + 1];
            // Place 0 is the shared time key, and the enum goes on from there. Curves are not
            // among the names, so one in an event frame is an unknown key.
            if (!keys(f, {"time", "name", "int", "float", "string", "volume", "balance"}, here(), found) ||
                !frameTime(found, false, timeline, i, animation, here()) ||
                !text(found[kName], "name", &name, here()) || !text(found[kString], "string", &string, here())) {
                return failAt(fWhere());
            }
            // Events are read before the animations, so an unknown name is a fault here. An absent
            // name takes the same way out.
            const spEventData* data = name ? spSkeletonData_findEvent(data_, name) : nullptr;
            if (!data) {
                return fail(fWhere() + ": event not found: " + (name ? name : "(none)"));
            }
            if (!made(sizeof(spEvent))) {
                return false;
            }
            auto* event = spNew<spEvent>();
            timeline->events[i] = event;
            event->data = data;
            // The time is kept twice, in the frames and in the event itself. It has already passed
            // the order check.
            event->time = timeline->frames[i];
            int intValue = 0;
            // The event's own data supplies the fallbacks, so a key that names the event alone
            // repeats its setup values.
            if (!integer(found[kInt], "int", data->intValue, INT32_MIN, INT32_MAX, &intValue, here()) ||
                !number(found[kFloat], "float", data->floatValue, &event->floatValue, here())) {
                return failAt(fWhere());
            }
            event->intValue = intValue;
            // A key without its own string has its event's (the same text).
            event->stringValue = data->stringValue;
            // The text is replaced if the key has a string at all: an empty one overrides the
            // event's, an absent one does not.
            if ((string && !intern(string, &event->stringValue)) ||
                !number(found[kVolume], "volume", data->volume, &event->volume, here()) ||
                !number(found[kBalance], "balance", data->balance, &event->balance, here())) {
                return failAt(fWhere());
            }
        }
        return true;
    }

    bool readDrawOrderTimeline(spAnimation* animation, const Value& orders, const std::string& where) {
        if (!frameList(&orders, where)) {
            return false;
        }
        int count = int(orders.Size());
        int slots = data_->slotsCount;
        spTimeline* timeline = newTimeline(animation, SP_TIMELINE_DRAWORDER, count, 1);
        if (!timeline || !(timeline->drawOrderKeys = newCounted<spDrawOrderKey>(size_t(count)))) {
            return false;
        }
        timeline->slotCount = slots;
        // Places taken by the key being read, cleared after it: a key's
        // check costs its own pairs, not the slot count.
        placeTaken_.resize(size_t(slots));
        // Pairs of a slot index and the place it moves to, gathered for one key before the exact
        // size is known.
        std::vector<int>& moves = drawOrderMoves_;
        for (int i = 0; i < count; ++i) {
            const Value& f = orders[unsigned(i)];
            auto fWhere = [&] { return where + "[" + std::to_string(i) + "]"; };
            const Value* found[2];
            if (!keys(f, {"time", "offsets"}, here(), found) ||
                !frameTime(found, false, timeline, i, animation, here())) {
                return failAt(fWhere());
            }
            const Value* offsets = found[1];
            // A key without offsets has a time but no moves, and its record stays empty.
            if (!offsets) {
                continue;
            }
            if (!isArray(*offsets, here())) {
                return failAt(fWhere() + ".offsets");
            }
            moves.clear();
            // The lowest slot index the next entry may name. It is set to one past the last slot
            // read, so entries have to come in rising slot order and a slot cannot appear twice.
            int original = 0;
            for (unsigned k = 0; k < offsets->Size(); ++k) {
                const Value& o = (*offsets)[k];
                auto oWhere = [&] { return fWhere() + ".offsets[" + std::to_string(k) + "]"; };
                const char* slotName;
                int offset = 0;
                const Value* entry[2];
                if (!keys(o, {"slot", "offset"}, here(), entry) || !text(entry[0], "slot", &slotName, here()) ||
                    !integer(entry[1], "offset", 0, -slots, slots, &offset, here())) {
                    return failAt(oWhere());
                }
                int slotIndex = slotName ? slotIndexOf(slotName) : -1;
                // One test covers both faults: an unknown slot is -1 and so below the bound, which
                // is never under 0, and a slot out of order is below it too.
                if (slotIndex < original) {
                    return fail(oWhere() + ": slot not found or out of slot order");
                }
                original = slotIndex;
                // Offsets count from the slot's place in the setup order. With four slots, slot 0
                // and an offset of 2 give place 2. The offset was limited to the slot count either
                // way, so the sum stays small.
                int place = original + offset;
                if (place < 0 || place >= slots || placeTaken_[size_t(place)]) {
                    return fail(oWhere() + ": offset moves the slot out of range or onto another");
                }
                placeTaken_[size_t(place)] = 1;
                // Stores the slot and then steps the bound past it, in one expression; the place
                // is already worked out and must not use the raised value.
                moves.push_back(original++);
                moves.push_back(place);
            }
            // The places are the odd entries of moves. Resetting just those leaves the marks at
            // zero for the next key. A fault above leaves marks behind, which does no harm, as the
            // build ends there.
            for (size_t m = 1; m < moves.size(); m += 2) {
                placeTaken_[size_t(moves[m])] = 0;
            }
            // An empty list of offsets makes no array and has the same outcome as no offsets at
            // all.
            if (!moves.empty()) {
                if (!made(sizeof(int) * moves.size())) {
                    return false;
                }
                spDrawOrderKey& key = timeline->drawOrderKeys[i];
                // count is the number of pairs, half the number of ints. Slots that are not listed
                // are not written out.
                key.count = int(moves.size() / 2);
                key.moves = newArray<int>(moves.size());
                memcpy(key.moves, moves.data(), sizeof(int) * moves.size());
            }
        }
        return true;
    }

    bool readAnimations(const Value* animations) {
        if (!animations) {
            return true;
        }
        if (!names(*animations, "animations")) {
            return false;
        }
        if (!(data_->animations = newCounted<spAnimation*>(animations->MemberCount()))) {
            return false;
        }
        for (auto an = animations->MemberBegin(); an != animations->MemberEnd(); ++an) {
            std::string where = std::string("animations.") + an->name.GetString();
            if (!made(sizeof(spAnimation))) {
                return false;
            }
            auto* animation = spNew<spAnimation>();
            data_->animations[data_->animationsCount++] = animation;
            if (!intern(an->name.GetString(), &animation->name)) {
                return false;
            }
            // Runs once the animation is listed and before its own sections are read, so the made
            // timelines stand first in its list. The index is the animation's place in the
            // document, and the made list has to follow the same order.
            takeMade(animation, size_t(data_->animationsCount - 1));
            const Value& a = an->value;
            if (!keys(a, {"bones", "slots", "ik", "transform", "paths", "deform", "events", "drawOrder"}, where)) {
                return false;
            }
            // Each section is optional and is read in a fixed order, whatever the file's. The
            // timelines are appended as they are read, so this order is also their order in the
            // animation, with events and draw order last.
            const Value* v;
            if ((v = member(a, "bones")) && !readBoneTimelines(animation, *v, where + ".bones")) {
                return false;
            }
            if ((v = member(a, "slots")) && !readSlotTimelines(animation, *v, where + ".slots")) {
                return false;
            }
            if ((v = member(a, "ik")) && !readConstraintTimelines(animation, *v, SP_CONSTRAINT_IK, where + ".ik")) {
                return false;
            }
            if ((v = member(a, "transform")) &&
                !readConstraintTimelines(animation, *v, SP_CONSTRAINT_TRANSFORM, where + ".transform")) {
                return false;
            }
            if ((v = member(a, "paths")) &&
                !readConstraintTimelines(animation, *v, SP_CONSTRAINT_PATH, where + ".paths")) {
                return false;
            }
            if ((v = member(a, "deform")) && !readDeformTimelines(animation, *v, where + ".deform")) {
                return false;
            }
            if ((v = member(a, "events")) && !readEventTimeline(animation, *v, where + ".events")) {
                return false;
            }
            if ((v = member(a, "drawOrder")) && !readDrawOrderTimeline(animation, *v, where + ".drawOrder")) {
                return false;
            }
        }
        return true;
    }

    // The made timelines of the animation at `index`, first in its list.
    void takeMade(spAnimation* animation, size_t index) {
        // Without made timelines, or with fewer animations there than in the document, the
        // animation simply has what the document gives.
        if (!made_ || index >= made_->animations.size()) {
            return;
        }
        MadeTimelines::Animation& made = made_->animations[index];
        for (spTimeline*& timeline : made.timelines) {
            // Ownership moves here. The pointer is cleared and the list emptied, so the destructor
            // of MadeTimelines does not free a timeline that now belongs to the animation.
            appendTimeline(animation, timeline);
            timeline = nullptr;
        }
        made.timelines.clear();
        // The duration of the made timelines comes along, as their frames do not pass through
        // frameTime. Later sections may still raise it.
        animation->duration = std::fmax(animation->duration, made.duration);
    }

    // Loader, error text, budget and made timelines belong to the caller and must outlive the
    // builder. made_ may be null.
    spAttachmentLoader* loader_;
    float scale_;
    std::string* error_;
    engine::LoadBudget* budget_;
    MadeTimelines* made_;
    // Owned by the builder until build returns it or disposes of it after a fault.
    spSkeletonData* data_ = nullptr;
    std::vector<PendingLink> links_;
    // Texts kept in the name pool, by text and (long ones) by the
    // document's address.
    std::unordered_map<std::string_view, const char*> interned_;
    // Long texts by their address in the document, a shortcut in front of interned_.
    std::unordered_map<const char*, const char*> byAddress_;
    // Major * 100 + minor, set by readVersion before anything that depends on the file's version
    // is read.
    int version_ = 0;
    // These keys view names in the data's pool, so the maps must not be used after the data is
    // disposed of.
    std::unordered_map<std::string_view, int> boneIndices_;
    std::unordered_map<std::string_view, int> slotIndices_;
    // What here() refers to. It stays empty, so readers given it word their faults without a
    // place.
    const std::string empty_;
    std::vector<float> deformValues_;
    // One mark per slot, zero between two draw order keys; readDrawOrderTimeline clears the marks
    // it sets.
    std::vector<char> placeTaken_;
    std::vector<int> drawOrderMoves_;
    std::vector<std::string_view> sortedNames_;
    // The animation whose timelines are being read, and its list's room.
    const spAnimation* timelinesOf_ = nullptr;
    // Holds for the animation in timelinesOf_ alone and is reset when appendTimeline meets another
    // one.
    int timelinesCapacity_ = 0;
};

} // namespace

// Frees the timelines that were not handed over, as after a fault before their animation was
// reached. takeMade empties the lists it has passed on, so nothing is freed twice.
MadeTimelines::~MadeTimelines() {
    for (Animation& animation : animations) {
        for (spTimeline* timeline : animation.timelines) {
            spTimeline_dispose(timeline);
        }
    }
}

// A frame takes its stride plus 5 curve floats. With 3 frames of stride 2 that is 3 * 7 = 21
// floats, or 84 bytes, on top of the record. The budget and the allocation both use this result,
// so what is charged is what is made.
size_t timelineRecordBytes(int frameCount, int stride) {
    return sizeof(spTimeline) + size_t(frameCount) * (size_t(stride) + 5) * sizeof(float);
}

// The record, its frames and its curves in one block (spTimeline_dispose
// frees the block alone).
spTimeline* newTimelineRecord(spTimelineType type, int frameCount, int stride) {
    const size_t frames = size_t(frameCount) * size_t(stride);
    // The floats start right behind the record, so its size must be a multiple of their alignment.
    static_assert(sizeof(spTimeline) % alignof(float) == 0);
    auto* block = static_cast<char*>(spCalloc(1, timelineRecordBytes(frameCount, stride)));
    // Constructs the record in place, so its fields get their default values. The floats behind it
    // are not touched by this and stay as spCalloc gave them.
    auto* timeline = new (block) spTimeline();
    timeline->type = type;
    timeline->frameCount = frameCount;
    timeline->frameStride = stride;
    // The frames come first and the curves right after the last frame. For 3 frames of stride 2,
    // curves starts 6 floats behind frames. Both point into the block and must not be freed by
    // themselves.
    timeline->frames = reinterpret_cast<float*>(block + sizeof(spTimeline));
    timeline->curves = timeline->frames + frames;
    return timeline;
}

// Returns null when the time is acceptable, else a fixed text that needs no freeing. It reads the
// time of frame i - 1, so that one must be stored already. The result has no place in it, which
// the caller adds.
const char* frameTimeFault(const spTimeline* timeline, int i, float time) {
    if (time < 0 || (i > 0 && time < timeline->frames[(i - 1) * timeline->frameStride])) {
        return "frame times must start at 0 or later and never decrease";
    }
    return nullptr;
}

// Expects the five floats of a curve, with the kind at 0. The x values stand at 1 and 3 and are
// limited, so that time runs within the frame's span. The y values at 2 and 4 are left free and
// may overshoot.
const char* curveFault(const float* curve) {
    if (curve[1] < 0 || curve[1] > 1 || curve[3] < 0 || curve[3] > 1) {
        return "x control values must lie in 0 to 1";
    }
    return nullptr;
}

spSkeletonData* buildSkeletonData(const rapidjson::Value& root, spAttachmentLoader* loader, float scale,
                                  std::string* error, engine::LoadBudget* budget, MadeTimelines* made) {
    // Checked before the builder exists, as every attachment is made through the loader. Null is
    // returned for this and for faults in the document alike, with the reason in error.
    if (!loader) {
        *error = "no attachment loader";
        return nullptr;
    }
    Builder builder(loader, scale, error, budget, made);
    return builder.build(root);
}

} // namespace spine_runtime
