#include "engine/script-engine/TypedArrayLayout.h"

#include "engine/script-engine/ValueBridge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace se::detail {

TypedArrayLayout s_typedArrayLayout;

namespace {

constexpr size_t kElementKinds = 9;
// The script's kinds in JavaScriptCore's typed-array type order; the large
// view is a Uint8Array and the resizable ones are these.
constexpr size_t kUint8 = kJSTypedArrayTypeUint8Array;
constexpr size_t kResizableKinds[] = {kJSTypedArrayTypeFloat32Array, kJSTypedArrayTypeFloat32Array,
                                      kJSTypedArrayTypeUint8Array};
// Where the fields are looked for: within the view cell's own 48 bytes (its
// size class once it holds a first byte, a length, a byte offset and a mode),
// past the cell header (8 bytes) for the words. Nothing is read beyond them:
// the next bytes may be another allocation's.
constexpr size_t kSpan = 48;

// Views of every kind and storage form, and the values that must never read
// as a view, all held by the returned array (protected while probed). The
// large view only needs to be too large for the cell's own storage: 64 KiB
// is read (and copied once) at every engine start and stays in the heap
// until a collection, where 1 MiB cost the start a few milliseconds.
const char* const kProbeScript = R"JS((function () {
  var kinds = [Int8Array, Int16Array, Int32Array, Uint8Array, Uint8ClampedArray, Uint16Array, Uint32Array,
               Float32Array, Float64Array];
  var fast = [], placed = [];
  for (var k = 0; k < kinds.length; ++k) {
    var K = kinds[k], size = K.BYTES_PER_ELEMENT;
    var a = new K(3 + k);
    for (var i = 0; i < a.length; ++i) a[i] = i + 1 + k;
    fast.push(a);
    var b = new K(new ArrayBuffer(size * (12 + k)), size * 2, 5 + k);
    for (var i = 0; i < b.length; ++i) b[i] = i + 7;
    placed.push(b);
  }
  var large = new Uint8Array(1 << 16);
  large[0] = 9; large[large.length - 1] = 11;
  var others = [{}, [], new ArrayBuffer(8), new DataView(new ArrayBuffer(8)), function () {}, "text"];
  if (typeof BigInt64Array === "function") others.push(new BigInt64Array(2), new BigUint64Array(3));
  var empty = [new Uint8Array(new ArrayBuffer(8)).subarray(8), new Float32Array(0)];
  var resizable = [];
  var rab = new ArrayBuffer(16, { maxByteLength: 64 });
  if (!rab.resizable) return null;
  resizable.push(new Float32Array(rab), new Float32Array(rab, 4, 2), new Uint8Array(rab, 8));
  var cut = new Float32Array(new ArrayBuffer(16));
  if (typeof cut.buffer.transfer === "function") { cut.buffer.transfer(); empty.push(cut); }
  return [fast, placed, [large], others, resizable, empty];
})())JS";

using Snapshot = std::array<uint8_t, kSpan>;

Snapshot snapshotOf(JSValueRef value) {
    Snapshot bytes{};
    std::memcpy(bytes.data(), reinterpret_cast<const void*>(value), kSpan);
    return bytes;
}

uint64_t wordAt(const Snapshot& s, size_t offset) {
    uint64_t word = 0;
    std::memcpy(&word, s.data() + offset, sizeof(word));
    return word;
}

JSValueRef elementOf(JSContextRef ctx, JSValueRef array, unsigned index) {
    JSObjectRef obj = JSValueToObject(ctx, array, nullptr);
    return obj ? JSObjectGetPropertyAtIndex(ctx, obj, index, nullptr) : nullptr;
}

std::vector<JSValueRef> elementsOf(JSContextRef ctx, JSValueRef array) {
    std::vector<JSValueRef> out;
    JSObjectRef obj = array ? JSValueToObject(ctx, array, nullptr) : nullptr;
    if (!obj) {
        return out;
    }
    JSStringRef name = JSStringCreateWithUTF8CString("length");
    double length = JSValueToNumber(ctx, JSObjectGetProperty(ctx, obj, name, nullptr), nullptr);
    JSStringRelease(name);
    for (unsigned i = 0; i < unsigned(length); ++i) {
        out.push_back(JSObjectGetPropertyAtIndex(ctx, obj, i, nullptr));
    }
    return out;
}

JSObjectRef objectOf(JSValueRef value) {
    return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value));
}

// What the C functions say of a view: its first byte and byte length.
struct Answer {
    uint8_t* bytes = nullptr;
    size_t length = 0;
    JSTypedArrayType type = kJSTypedArrayTypeNone;
};

Answer askJavaScriptCore(JSContextRef ctx, JSValueRef value) {
    Answer a;
    a.type = JSValueGetTypedArrayType(ctx, value, nullptr);
    if (a.type > kJSTypedArrayTypeFloat64Array) {
        return a;
    }
    JSObjectRef obj = objectOf(value);
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx, obj, nullptr);
    a.length = JSObjectGetTypedArrayByteLength(ctx, obj, nullptr);
    auto* base = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, obj, nullptr));
    a.bytes = base ? base + offset : nullptr;
    return a;
}

// The one offset in [from, kSpan) where every snapshot holds its expected
// word; kSpan when none or several do.
template <typename Expected>
size_t uniqueWordOffset(const std::vector<Snapshot>& snaps, size_t from, Expected expected) {
    size_t found = kSpan;
    for (size_t offset = from; offset + 8 <= kSpan; offset += 8) {
        bool all = true;
        for (size_t i = 0; i < snaps.size() && all; ++i) {
            all = wordAt(snaps[i], offset) == expected(i);
        }
        if (all) {
            if (found != kSpan) {
                return kSpan;
            }
            found = offset;
        }
    }
    return found;
}

bool probeValues(JSContextRef ctx, JSValueRef result, TypedArrayLayout* layout) {
    std::vector<JSValueRef> fast = elementsOf(ctx, elementOf(ctx, result, 0));
    std::vector<JSValueRef> placed = elementsOf(ctx, elementOf(ctx, result, 1));
    std::vector<JSValueRef> large = elementsOf(ctx, elementOf(ctx, result, 2));
    std::vector<JSValueRef> others = elementsOf(ctx, elementOf(ctx, result, 3));
    std::vector<JSValueRef> resizable = elementsOf(ctx, elementOf(ctx, result, 4));
    std::vector<JSValueRef> empty = elementsOf(ctx, elementOf(ctx, result, 5));
    if (fast.size() != kElementKinds || placed.size() != kElementKinds || large.size() != 1 ||
        resizable.size() != std::size(kResizableKinds) || others.empty() || empty.empty()) {
        return false;
    }

    // Everything is read before any C function turns a view's storage into
    // a buffer of its own. Of the other values (some smaller than a view)
    // only the cell header.
    std::vector<Snapshot> fastSnaps, placedSnaps, otherSnaps, resizableSnaps;
    for (JSValueRef v : fast) fastSnaps.push_back(snapshotOf(v));
    for (JSValueRef v : placed) placedSnaps.push_back(snapshotOf(v));
    for (JSValueRef v : others) {
        Snapshot header{};
        std::memcpy(header.data(), reinterpret_cast<const void*>(v), 8);
        otherSnaps.push_back(header);
    }
    for (JSValueRef v : resizable) resizableSnaps.push_back(snapshotOf(v));
    Snapshot largeSnap = snapshotOf(large[0]);

    // Views over an ArrayBuffer of their own: their bytes stay where they are.
    std::vector<Answer> placedAnswers;
    for (size_t k = 0; k < kElementKinds; ++k) {
        placedAnswers.push_back(askJavaScriptCore(ctx, placed[k]));
        if (placedAnswers[k].type != JSTypedArrayType(k) || !placedAnswers[k].bytes) {
            return false;
        }
    }
    layout->vectorOffset = uniqueWordOffset(placedSnaps, 8, [&](size_t i) {
        return uint64_t(reinterpret_cast<uintptr_t>(placedAnswers[i].bytes));
    });
    layout->lengthOffset = uniqueWordOffset(placedSnaps, 8, [](size_t i) { return uint64_t(5 + i); });
    size_t offsetWord = uniqueWordOffset(placedSnaps, 8, [&](size_t i) {
        return uint64_t(placedAnswers[i].length / (5 + i) * 2);
    });
    if (layout->vectorOffset == kSpan || layout->lengthOffset == kSpan || offsetWord == kSpan) {
        return false;
    }

    // The type byte: one per kind, shared by both storage forms, and no
    // other value's.
    layout->typeOffset = kSpan;
    for (size_t offset = 0; offset < 8 && layout->typeOffset == kSpan; ++offset) {
        bool distinct = true;
        for (size_t k = 0; k < kElementKinds && distinct; ++k) {
            uint8_t type = placedSnaps[k][offset];
            distinct = fastSnaps[k][offset] == type;
            for (size_t j = 0; j < k && distinct; ++j) distinct = placedSnaps[j][offset] != type;
            for (const Snapshot& other : otherSnaps) distinct = distinct && other[offset] != type;
        }
        // Views of one kind in other forms have other structures, not another type.
        distinct = distinct && largeSnap[offset] == placedSnaps[kUint8][offset];
        for (size_t i = 0; i < resizableSnaps.size() && distinct; ++i) {
            distinct = resizableSnaps[i][offset] == placedSnaps[kResizableKinds[i]][offset];
        }
        if (distinct) {
            layout->typeOffset = offset;
        }
    }
    if (layout->typeOffset == kSpan) {
        return false;
    }

    // The storage mode byte, right after the three words: one value for the
    // small views, another for the placed ones, a third (or one of those)
    // for the large one, and none of them for views over a resizable buffer,
    // whose length word is not kept current.
    size_t modeOffset = std::max({layout->vectorOffset, layout->lengthOffset, offsetWord}) + 8;
    uint8_t small = fastSnaps[0][modeOffset], own = placedSnaps[0][modeOffset], big = largeSnap[modeOffset];
    bool modesAgree = small != own;
    for (size_t k = 0; k < kElementKinds && modesAgree; ++k) {
        modesAgree = fastSnaps[k][modeOffset] == small && placedSnaps[k][modeOffset] == own;
    }
    for (const Snapshot& r : resizableSnaps) {
        uint8_t mode = r[modeOffset];
        modesAgree = modesAgree && mode != small && mode != own && mode != big;
    }
    if (!modesAgree || modeOffset >= kSpan) {
        return false;
    }
    layout->modeOffset = modeOffset;
    for (uint8_t mode : {small, own, big}) {
        layout->modes[mode / 64] |= uint64_t(1) << (mode % 64);
    }

    // The small views and the large one, read through the learned offsets,
    // must hold what JavaScriptCore then reports.
    auto agrees = [&](JSValueRef value, const Snapshot& snap, size_t kind) {
        auto* bytes = reinterpret_cast<uint8_t*>(uintptr_t(wordAt(snap, layout->vectorOffset)));
        size_t elements = size_t(wordAt(snap, layout->lengthOffset));
        std::vector<uint8_t> seen;
        size_t width = 0;
        if (bytes) {
            width = size_t(JSObjectGetTypedArrayByteLength(ctx, objectOf(value), nullptr)) / (elements ? elements : 1);
            seen.assign(bytes, bytes + elements * width);
        }
        Answer a = askJavaScriptCore(ctx, value);
        return bytes && a.type == JSTypedArrayType(kind) && a.length == seen.size() && a.bytes &&
               std::memcmp(a.bytes, seen.data(), seen.size()) == 0;
    };
    for (size_t k = 0; k < kElementKinds; ++k) {
        if (!agrees(fast[k], fastSnaps[k], k)) {
            return false;
        }
    }
    if (!agrees(large[0], largeSnap, kJSTypedArrayTypeUint8Array)) {
        return false;
    }
    for (size_t k = 0; k < kElementKinds; ++k) {
        uint8_t type = placedSnaps[k][layout->typeOffset];
        size_t width = placedAnswers[k].length / (5 + k);
        size_t shift = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : width == 8 ? 3 : 9;
        if (shift == 9 || placedAnswers[k].length != (5 + k) * width) {
            return false;
        }
        layout->kindOfType[type] = uint8_t(int(Object::Kind::INT8_ARRAY) + int(k));
        layout->shiftOfType[type] = uint8_t(shift);
    }
    // Last: every probe value read through the finished layout answers as
    // the C functions do.
    layout->known = true;
    for (JSValueRef v : others) {
        TypedArrayView view{};
        if (readTypedArrayWith(*layout, v, &view)) {
            return false;
        }
    }
    for (const std::vector<JSValueRef>* group : {&resizable, &empty}) for (JSValueRef v : *group) {
        TypedArrayView view{};
        if (readTypedArrayWith(*layout, v, &view)) {
            return false;
        }
    }
    for (const std::vector<JSValueRef>* group : {&fast, &placed, &large}) {
        for (JSValueRef v : *group) {
            TypedArrayView view{};
            Answer a = askJavaScriptCore(ctx, v);
            if (!readTypedArrayWith(*layout, v, &view) || view.bytes != a.bytes || view.length != a.length ||
                int(view.kind) != int(Object::Kind::INT8_ARRAY) + int(a.type)) {
                return false;
            }
        }
    }
    return true;
}

bool probe(JSContextRef ctx, TypedArrayLayout* layout) {
    JSStringRef script = JSStringCreateWithUTF8CString(kProbeScript);
    JSValueRef result = JSEvaluateScript(ctx, script, nullptr, nullptr, 1, nullptr);
    JSStringRelease(script);
    if (!result || !JSValueIsObject(ctx, result)) {
        return false;
    }
    // The values' only reference outside the collector's view is in vectors.
    JSValueProtect(ctx, result);
    bool ok = probeValues(ctx, result, layout);
    JSValueUnprotect(ctx, result);
    return ok;
}

} // namespace

void probeTypedArrayLayout(JSContextRef ctx) {
    s_typedArrayLayout = TypedArrayLayout{};
    // The value probe's verdict covers this one: ENGINE_VALUE_CAPI=1 turns both off.
    if (!fastValueEncoding() || !systemHasTypedArrayApi()) {
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer JavaScriptCore's cells lie in memory its
    // shadow marks as not ours (a view's cell was reported past the end of
    // another allocation), so every read of a view would be reported: that
    // build reads views through the C functions.
    return;
#endif
    TypedArrayLayout layout;
    if (probe(ctx, &layout)) {
        s_typedArrayLayout = layout;
    } else {
        fprintf(stderr, "typed arrays: this JavaScriptCore's views are read through its C functions\n");
        fflush(stderr);
    }
}

bool typedArrayLayoutKnown() { return s_typedArrayLayout.known; }

} // namespace se::detail
