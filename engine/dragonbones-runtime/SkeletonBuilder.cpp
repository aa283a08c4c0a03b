/*
 * Turns a parsed skeleton or atlas document into pooled runtime data and refuses the whole load at
 * the first fault. Reader checks single values, keeps the first error text and counts bytes
 * against the budget; SkeletonReader walks the tree on top of it. Bones come first, then slots,
 * constraints, skins and animations, because each names things read before it. Objects sit in
 * Loose until a holder takes them, so a refusal midway returns them to the pool. Names that may
 * point forward, such as child armatures and played animations, are collected and checked once the
 * armatures are read.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/foundation/JsonDepthLimit.h"
#include "engine/foundation/LoadBudget.h"

#include "engine/dragonbones-runtime/SkeletonBuilder.h"

namespace dragonBones {

namespace {

using rapidjson::Value;
constexpr float kRadian = 3.14159265358979323846f / 180.0f;

class Reader;
// Declared ahead because Loose needs the budget check while Reader is still an incomplete type;
// the body stands below Reader and calls made.
bool countObject(Reader& r, std::size_t bytes);

// An object taken from the pool and counted against the load's budget
// (null past it); returned to the pool unless it was handed to a holder.
template <class T>
class Loose {
public:
    // Null has two causes: the budget refused, in which case made has already stored its text, or
    // the pool gave nothing. Callers may therefore answer null with fail("out of memory") in both
    // cases, since fail does not replace an earlier text.
    explicit Loose(Reader& r) : _object(countObject(r, sizeof(T)) ? BaseObject::borrowObject<T>() : nullptr) {}
    ~Loose() {
        if (_object) {
            _object->returnToPoolUnchecked();
        }
    }
    // A copy would return the same object to the pool twice.
    Loose(const Loose&) = delete;
    Loose& operator=(const Loose&) = delete;
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    // Called once a holder has accepted the pointer, or when the caller takes over the duty to
    // return it. After this the destructor does nothing.
    T* release() {
        T* object = _object;
        _object = nullptr;
        return object;
    }

private:
    T* _object;
};

// No valid file nests this deep.
constexpr unsigned kMaxJsonDepth = 32;

// The value checks and the shared state of one load. The methods return false at a fault, so
// callers chain them with || and stop at the first one. An empty _error means no fault so far, and
// several callers use that to tell an absent key from a malformed one.
class Reader {
public:
    Reader(float scale, const BinaryArrays* arrays, engine::LoadBudget* budget)
        : _scale(scale), _arrays(arrays), _budget(budget) {}

    const std::string& error() const { return _error; }

    // Counts bytes made against the load's budget; past it the load stops
    // with the budget's text (kept whole: a path may be long).
    bool made(std::size_t bytes) {
        // Without a budget nothing is counted and the answer is true; parseJsonObject works that
        // way.
        if (!_budget || _budget->take(bytes)) {
            return true;
        }
        if (_error.empty()) {
            _error = _budget->refusal();
        }
        return false;
    }
    // A list of the data: counted, then made.
    template <class T>
    bool list(const std::vector<T>& values, SharedList<T>& out) {
        // An empty list owns no block and costs nothing. That is also what makes the last line
        // work: after a non-empty input, an empty result can only mean that the allocation failed.
        if (values.empty()) {
            out.clear();
            return true;
        }
        // The charge is the values plus a flat 32 bytes per list, so ten floats count as 72.
        if (!made(values.size() * sizeof(T) + 32)) {
            return false;
        }
        out = SharedList<T>(values);
        return !out.empty() || fail("out of memory");
    }

    // Returns false so that a caller can write return fail(...). Only the first text is kept,
    // which lets outer levels add a broad message such as "display refused" without hiding the
    // precise one from below. The text is cut to fit the buffer, 255 characters and the ending
    // zero.
    bool fail(const char* format, ...) {
        if (_error.empty()) {
            char text[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            _error = text;
        }
        return false;
    }

    bool parseDocument(rapidjson::Document& doc, const char* raw, std::size_t length) {
        if (!raw || length == 0) {
            return fail("empty input");
        }
        // The recursive reader is the fast one; the handler stops it at a
        // depth no valid file reaches, so hostile nesting cannot use up the
        // stack.
        engine::JsonDepthLimit handler(doc, kMaxJsonDepth);
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(raw, length);
        // The reader sends its events through the depth handler, which builds the document.
        // Populate takes the result over only when the parse succeeded. The flag makes badly
        // encoded text an error, so the strings read later are valid in their encoding.
        auto generate = [&](rapidjson::Document&) {
            return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError();
        };
        doc.Populate(generate);
        if (reader.HasParseError()) {
            // A stop by the handler also shows up as a parse error, so the depth is asked about
            // first; otherwise the text would be the reader's general one for a handler that ended
            // the parse.
            if (handler.tooDeep()) {
                return fail("JSON nested deeper than %u", kMaxJsonDepth);
            }
            return fail("JSON error at byte %zu: %s", reader.GetErrorOffset(),
                        rapidjson::GetParseError_En(reader.GetParseErrorCode()));
        }
        if (!doc.IsObject()) {
            return fail("top level is not an object");
        }
        return true;
    }

    // Every key of `object` must be listed: nothing loads to be ignored.
    bool keys(const Value& object, const char* what, std::initializer_list<const char*> allowed) {
        // Only tells that no foreign key is there. A listed key that is missing passes, and it is
        // for the reading of that key to give a fallback or refuse.
        if (!object.IsObject()) {
            return fail("%s is not an object", what);
        }
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
            const char* key = it->name.GetString();
            bool known = false;
            for (const char* name : allowed) {
                known = known || std::strcmp(name, key) == 0;
            }
            if (!known) {
                return fail("%s carries the unsupported key \"%s\"", what, key);
            }
        }
        return true;
    }

    // Outside animations unknown keys are the tool's editor data: ignored.
    bool object(const Value& value, const char* what) {
        return value.IsObject() || fail("%s is not an object", what);
    }

    // Null means absent; a key whose value is JSON null gives a pointer to that null value.
    static const Value* member(const Value& object, const char* key) {
        auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }

    // A null fallback makes the key required. The fallback is stored without a check, so it may be
    // empty even where an empty text in the file is refused: a bone with no "parent" gets "",
    // while "parent": "" is a fault.
    bool string(const Value& object, const char* key, std::string& out, const char* fallback,
                bool allowEmpty = false) {
        const Value* value = member(object, key);
        if (!value) {
            if (!fallback) {
                return fail("\"%s\" is missing", key);
            }
            out = fallback;
            return true;
        }
        if (!value->IsString() || (!allowEmpty && value->GetStringLength() == 0)) {
            return fail("\"%s\" is not a non-empty string", key);
        }
        out.assign(value->GetString(), value->GetStringLength());
        return made(out.size());
    }

    // A missing key takes the fallback as it is, without the range check. The default limits of
    // 1e30 either way lie within what a float can hold, so the narrowing does not turn a value
    // into infinity.
    bool number(const Value& object, const char* key, float& out, float fallback, double min = -1e30,
                double max = 1e30) {
        const Value* value = member(object, key);
        if (!value) {
            out = fallback;
            return true;
        }
        if (!value->IsNumber() || value->GetDouble() < min || value->GetDouble() > max) {
            return fail("\"%s\" is not a number in range", key);
        }
        out = static_cast<float>(value->GetDouble());
        return true;
    }

    bool integer(const Value& value, const char* key, long long& out, long long min, long long max) {
        if (!value.IsNumber()) {
            return fail("\"%s\" is not an integer", key);
        }
        // Read as a double so that 3.0 passes as 3 while 2.5 is refused. The range is compared
        // before the cast, so the cast never meets a value it cannot hold.
        const double d = value.GetDouble();
        if (d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max)) {
            return fail("\"%s\" is not an integer in %lld..%lld", key, min, max);
        }
        out = static_cast<long long>(d);
        return true;
    }

    template <class T>
    bool integer(const Value& object, const char* key, T& out, long long fallback, long long min,
                 long long max) {
        const Value* value = member(object, key);
        // The fallback goes through unchecked, so it may lie outside min..max. A caller can use
        // that to mark an absent key, or must ask for the key itself.
        long long read = fallback;
        if (value && !integer(*value, key, read, min, max)) {
            return false;
        }
        out = static_cast<T>(read);
        return true;
    }

    bool boolean(const Value& object, const char* key, bool& out, bool fallback) {
        const Value* value = member(object, key);
        if (!value) {
            out = fallback;
            return true;
        }
        // 4.5 exports write some flags as texts ("bendPositive": "false").
        if (_textBooleans && value->IsString()) {
            const std::string text(value->GetString(), value->GetStringLength());
            if (text == "true" || text == "false") {
                out = text == "true";
                return true;
            }
        }
        if (!value->IsBool()) {
            return fail("\"%s\" is not a boolean", key);
        }
        out = value->GetBool();
        return true;
    }

    void acceptTextBooleans(bool on) { _textBooleans = on; }

    // An optional array; `required` refuses an absent or empty one.
    const Value* array(const Value& object, const char* key, bool required = false) {
        // Null has two meanings: the key is absent, which is fine unless required, or a fault was
        // recorded. A caller that treats the list as optional must look at the error text to tell
        // them apart, or a malformed list would load as a missing one.
        const Value* value = member(object, key);
        if (!value) {
            if (required) {
                fail("\"%s\" is missing", key);
            }
            return nullptr;
        }
        if (!value->IsArray() || (required && value->Empty())) {
            fail("\"%s\" is not %s array", key, required ? "a non-empty" : "an");
            return nullptr;
        }
        return value;
    }

    bool numbers(const Value& object, const char* key, std::vector<float>& out, double min = -1e30,
                 double max = 1e30) {
        const Value* list = array(object, key);
        // An absent list succeeds and leaves out as it was; a malformed one has set the error and
        // fails.
        if (!list) {
            return _error.empty();
        }
        out.clear();
        out.reserve(list->Size());
        for (const Value& item : list->GetArray()) {
            if (!item.IsNumber() || item.GetDouble() < min || item.GetDouble() > max) {
                return fail("\"%s\" holds a value that is not a number in range", key);
            }
            out.push_back(static_cast<float>(item.GetDouble()));
        }
        return true;
    }

    bool integers(const Value& object, const char* key, std::vector<int>& out, long long min, long long max) {
        const Value* list = array(object, key);
        // As with numbers, an absent list leaves out untouched and succeeds, while a value of
        // another type has stored a fault.
        if (!list) {
            return _error.empty();
        }
        out.clear();
        out.reserve(list->Size());
        for (const Value& item : list->GetArray()) {
            long long read = 0;
            // The checked limits must lie within int, because the value is narrowed below without
            // another test.
            if (!integer(item, key, read, min, max)) {
                return false;
            }
            out.push_back(static_cast<int>(read));
        }
        return true;
    }

    // Tells floatList which of the container's two float arrays a range counts in.
    enum class Array { Mesh, Frame };

    // A number list that the binary container keeps in its float array
    // (mesh and polygon lists) or frame float array (deform, curves).
    bool floatList(const Value& object, const char* key, std::vector<float>& out, double min = -1e30,
                   double max = 1e30, Array which = Array::Mesh) {
        // The same call serves both sources: in JSON the key holds the numbers themselves, in the
        // container it holds [start, count] into an array. The limits apply to both, so later code
        // need not know where the list came from.
        if (!_arrays) {
            return numbers(object, key, out, min, max);
        }
        if (!member(object, key)) {
            return true;
        }
        const bool frame = which == Array::Frame;
        std::size_t start = 0, count = 0;
        if (!range(object, key, frame ? _arrays->frameFloatCount : _arrays->floatCount, start, count)) {
            return false;
        }
        const unsigned char* bytes = frame ? _arrays->frameFloats : _arrays->floats;
        out.clear();
        out.reserve(count);
        for (std::size_t i = start; i < start + count; ++i) {
            float value;
            // start and count are in floats, hence the factor 4. The copy goes through memcpy
            // because the byte pointer need not be aligned for a float.
            std::memcpy(&value, bytes + 4 * i, 4);
            // Raw bytes can spell NaN or infinity, and NaN would pass both range comparisons, so
            // finiteness is asked first.
            if (!std::isfinite(value) || value < min || value > max) {
                return fail("\"%s\" holds a value that is not a number in range", key);
            }
            out.push_back(value);
        }
        return true;
    }

    // An integer list that the container keeps in its int array (read as
    // uint16) or, with `frames`, in its frame int array (signed).
    bool integerList(const Value& object, const char* key, std::vector<int>& out, long long min, long long max,
                     bool frames) {
        if (!_arrays) {
            return integers(object, key, out, min, max);
        }
        if (!member(object, key)) {
            return true;
        }
        std::size_t start = 0, count = 0;
        if (!range(object, key, frames ? _arrays->frameIntCount : _arrays->intCount, start, count)) {
            return false;
        }
        const unsigned char* bytes = frames ? _arrays->frameInts : _arrays->ints;
        out.clear();
        out.reserve(count);
        for (std::size_t i = start; i < start + count; ++i) {
            // Built from two bytes, low byte first, whatever the host's order. With frames the
            // value is signed: the bytes FE FF make 65534, less 65536 is -2; without frames it
            // stays 65534.
            const unsigned bits = unsigned(bytes[2 * i]) | unsigned(bytes[2 * i + 1]) << 8;
            const int value = frames && bits >= 0x8000 ? int(bits) - 0x10000 : int(bits);
            if (value < min || value > max) {
                return fail("\"%s\" holds a value out of range", key);
            }
            out.push_back(value);
        }
        return true;
    }

    bool transform(const Value& owner, Transform& out) {
        const Value* value = member(owner, "transform");
        if (!value) {
            out = Transform();
            return true;
        }
        // The file gives two skew angles in degrees, the runtime wants rotation and skew in
        // radians. skX 30 and skY 10 become a rotation of 10 degrees and a skew of 20. Only the
        // position takes the load scale; angles and scale factors have no length in them.
        float skX = 0.0f, skY = 0.0f;
        if (!this->object(*value, "transform") || !number(*value, "x", out.x, 0.0f) || !number(*value, "y", out.y, 0.0f) ||
            !number(*value, "skX", skX, 0.0f) || !number(*value, "skY", skY, 0.0f) ||
            !number(*value, "scX", out.scaleX, 1.0f) || !number(*value, "scY", out.scaleY, 1.0f)) {
            return false;
        }
        out.x *= _scale;
        out.y *= _scale;
        out.rotation = skY * kRadian;
        out.skew = (skX - skY) * kRadian;
        return true;
    }

    // A colour transform: an object, or in the container the index of its
    // eight values in the colour array.
    bool color(const Value& value, ColorTransform& out) {
        float m[4];
        int o[4];
        static const char* const multipliers[] = {"aM", "rM", "gM", "bM"};
        static const char* const offsets[] = {"aO", "rO", "gO", "bO"};
        if (_arrays) {
            long long k = 0;
            if (!integer(value, "color", k, 0, 0xFFFFFFFFLL)) {
                return false;
            }
            // All eight values must lie inside the array: with a count of 16 the last index
            // allowed is 8.
            if (std::size_t(k) + 8 > _arrays->colourCount) {
                return fail("colour %lld lies past the colour array of %zu", k, _arrays->colourCount);
            }
            int v[8];
            // Signed 16-bit values, low byte first: the four multipliers in the order alpha, red,
            // green, blue, then the four offsets in the same order.
            for (int i = 0; i < 8; ++i) {
                const unsigned char* at = _arrays->colours + 2 * (std::size_t(k) + std::size_t(i));
                const unsigned bits = unsigned(at[0]) | unsigned(at[1]) << 8;
                v[i] = bits >= 0x8000 ? int(bits) - 0x10000 : int(bits);
            }
            for (int i = 0; i < 4; ++i) {
                // Offsets out of range are refused, while multipliers are clamped: they are
                // percentages, so 150 becomes 1.0 and -20 becomes 0.0.
                if (v[4 + i] < -255 || v[4 + i] > 255) {
                    return fail("colour %lld holds an offset out of range", k);
                }
                m[i] = std::min(1.0f, std::max(0.0f, float(v[i]) / 100.0f));
                o[i] = v[4 + i];
            }
        } else {
            if (!object(value, "colour")) {
                return false;
            }
            for (int i = 0; i < 4; ++i) {
                // An absent multiplier counts as 100 percent and an absent offset as 0, so an
                // empty object leaves colours unchanged.
                if (!number(value, multipliers[i], m[i], 100.0f) ||
                    !integer(value, offsets[i], o[i], 0, -255, 255)) {
                    return false;
                }
                // The colour byte rule keeps only the low 8 bits: clamp here.
                m[i] = std::min(1.0f, std::max(0.0f, m[i] / 100.0f));
            }
        }
        out.alphaMultiplier = m[0];
        out.redMultiplier = m[1];
        out.greenMultiplier = m[2];
        out.blueMultiplier = m[3];
        out.alphaOffset = o[0];
        out.redOffset = o[1];
        out.greenOffset = o[2];
        out.blueOffset = o[3];
        return true;
    }

    bool userData(const Value& object, UserData*& out) {
        const Value* value = member(object, "userData");
        // User data is optional: without the key, out keeps its value and the read succeeds.
        return !value || userDataValue(*value, out);
    }

    bool userDataValue(const Value& value, UserData*& out) {
        if (!object(value, "userData")) {
            return false;
        }
        // The object stays loose while its lists are read, so a bad list returns it to the pool
        // and out is set only on full success. The lists are optional, and frameEvent relies on
        // that when it passes a whole event whose other keys are ignored here.
        Loose<UserData> data(*this);
        if (!data.get()) {
            return fail("out of memory");
        }
        if (!integers(value, "ints", data->ints, -2147483647LL - 1, 2147483647LL) ||
            !numbers(value, "floats", data->floats)) {
            return false;
        }
        if (const Value* list = array(value, "strings")) {
            for (const Value& item : list->GetArray()) {
                if (!item.IsString()) {
                    return fail("\"strings\" holds a value that is not a string");
                }
                data->strings.emplace_back(item.GetString(), item.GetStringLength());
            }
        } else if (!_error.empty()) {
            return false;
        }
        out = data.release();
        return true;
    }

    float scale() const { return _scale; }
    bool binary() const { return _arrays != nullptr; }

    enum class ArrayKind { Floats, Ints, FrameFloats, FrameInts };
    // The [start, count] range a list key of the binary container holds,
    // when it is one that lies inside its array; false otherwise, with no
    // fault: the list's own reading then says what is wrong.
    bool peekRange(const Value& object, const char* key, ArrayKind which, std::size_t& start,
                   std::size_t& count) const {
        // Answers quietly where range would record a fault. It only serves to find a shared list,
        // so a false answer sends the caller down the ordinary path, which reads the key again and
        // words the refusal. For JSON input it is false at once.
        const Value* value = member(object, key);
        if (!_arrays || !value || !value->IsArray() || value->Size() != 2) {
            return false;
        }
        double read[2];
        for (rapidjson::SizeType i = 0; i < 2; ++i) {
            const Value& item = (*value)[i];
            read[i] = item.IsNumber() ? item.GetDouble() : -1.0;
            if (read[i] < 0 || read[i] > 4294967295.0 || read[i] != std::floor(read[i])) {
                return false;
            }
        }
        const std::size_t elements = which == ArrayKind::Floats        ? _arrays->floatCount
                                     : which == ArrayKind::Ints        ? _arrays->intCount
                                     : which == ArrayKind::FrameFloats ? _arrays->frameFloatCount
                                                                       : _arrays->frameIntCount;
        // The sum is taken in double, where two values below 2^32 add exactly. A start equal to
        // the array's size is accepted with a count of 0.
        if (read[0] + read[1] > double(elements)) {
            return false;
        }
        start = std::size_t(read[0]);
        count = std::size_t(read[1]);
        return true;
    }

private:
    // The reading form of peekRange: the same conditions, but a violation becomes the load's
    // error. Both numbers are at most 2^32 - 1, so their sum cannot overflow long long.
    bool range(const Value& object, const char* key, std::size_t elements, std::size_t& start,
               std::size_t& count) {
        const Value* value = member(object, key);
        long long read[2] = {0, 0};
        if (!value || !value->IsArray() || value->Size() != 2) {
            return fail("\"%s\" is not a range [start, count]", key);
        }
        for (int i = 0; i < 2; ++i) {
            if (!integer((*value)[i], key, read[i], 0, 0xFFFFFFFFLL)) {
                return false;
            }
        }
        if (static_cast<unsigned long long>(read[0] + read[1]) > elements) {
            return fail("\"%s\" range %lld+%lld lies past its array of %zu", key, read[0], read[1], elements);
        }
        start = static_cast<std::size_t>(read[0]);
        count = static_cast<std::size_t>(read[1]);
        return true;
    }

    // Positions and lengths are multiplied by this while they are read, so the finished data holds
    // scaled values.
    float _scale;
    // Null for JSON input; binary() and the list readers take their path from it.
    const BinaryArrays* _arrays;
    engine::LoadBudget* _budget;
    // The first fault of the load. Once it is set, the optional lists read as failed too.
    std::string _error;
    bool _textBooleans = false;
};

bool countObject(Reader& r, std::size_t bytes) { return r.made(bytes); }

// The atlas checks shared by the atlas parser and embedded atlases; with no
// atlas only checks.
bool readAtlas(Reader& r, const Value& root, TextureAtlasData* atlas, float scale) {
    if (!r.object(root, "atlas")) {
        return false;
    }
    std::string name, imagePath;
    unsigned width = 0, height = 0;
    float fileScale = 1.0f;
    if (!r.string(root, "name", name, nullptr) || !r.string(root, "imagePath", imagePath, nullptr) ||
        !r.integer(root, "width", width, 0, 1, 16384) || !r.integer(root, "height", height, 0, 1, 16384) ||
        !r.number(root, "scale", fileScale, 1.0f, 1e-6, 1e6)) {
        return false;
    }
    // A missing width or height came through the reads above as the fallback 0, which the limits
    // 1..16384 do not check, so absence is refused here.
    if (!Reader::member(root, "width") || !Reader::member(root, "height")) {
        return r.fail("atlas width and height are required");
    }
    const Value* regions = r.array(root, "SubTexture");
    if (!regions) {
        return r.fail("\"SubTexture\" is missing");
    }
    if (atlas) {
        atlas->name = name;
        atlas->imagePath = imagePath;
        atlas->width = width;
        atlas->height = height;
        // A scale above zero given by the caller wins over the one in the file.
        atlas->scale = scale > 0.0f ? scale : fileScale;
    }
    for (const Value& item : regions->GetArray()) {
        if (!r.object(item, "region")) {
            return false;
        }
        std::string regionName;
        unsigned x = 0, y = 0, w = 0, h = 0;
        bool rotated = false;
        if (!r.string(item, "name", regionName, nullptr) || !r.integer(item, "x", x, -1, 0, 16384) ||
            !r.integer(item, "y", y, -1, 0, 16384) || !r.integer(item, "width", w, 0, 1, 16384) ||
            !r.integer(item, "height", h, 0, 1, 16384) || !r.boolean(item, "rotated", rotated, false)) {
            return false;
        }
        if (x + w > width || y + h > height) {
            return r.fail("region \"%s\" lies outside the image", regionName.c_str());
        }
        // The four frame keys come together or not at all. Absent ones read as 0, so presence is
        // counted apart: three given keys would otherwise look like a frame with one zero.
        const char* frameKeys[] = {"frameX", "frameY", "frameWidth", "frameHeight"};
        float frame[4] = {0, 0, 0, 0};
        int present = 0;
        for (int i = 0; i < 4; ++i) {
            present += Reader::member(item, frameKeys[i]) ? 1 : 0;
            if (!r.number(item, frameKeys[i], frame[i], 0.0f, -16384, 16384)) {
                return false;
            }
        }
        if (present != 0 && present != 4) {
            return r.fail("region \"%s\" carries part of a frame", regionName.c_str());
        }
        // An embedded atlas is only checked at this stage; its regions are not built.
        if (!atlas) {
            continue;
        }
        if (!r.made(sizeof(TextureData) + sizeof(Rectangle))) {
            return false;
        }
        // This region is not held by a Loose, so a path that fails before addTexture has accepted
        // it must return it by hand.
        TextureData* region = atlas->createTexture();
        if (!region) {
            return r.fail("out of memory");
        }
        region->name = regionName;
        region->rotated = rotated;
        region->region = Rectangle{float(x), float(y), float(w), float(h)};
        if (present == 4) {
            region->frame = TextureData::createRectangle();
            if (region->frame) {
                *region->frame = Rectangle{frame[0], frame[1], frame[2], frame[3]};
            }
        }
        // The name is looked up before adding, so a second region of the same name is refused and
        // the first stays in the atlas.
        if (atlas->getTexture(regionName) || !atlas->addTexture(region)) {
            region->returnToPoolUnchecked();
            return r.fail("region \"%s\" is listed twice", regionName.c_str());
        }
    }
    return true;
}

// "major.minor" at the start of a version text as major × 10 + minor
// ("5.5.0" → 55); -1 when it does not start so.
int versionNumber(const std::string& text) {
    // Single digits on both sides only: "5.6" and "5.6.3" give 56, while "5.10" gives -1, since a
    // digit follows the minor one and 5.1 would be a misreading.
    if (text.size() < 3 || text[0] < '0' || text[0] > '9' || text[1] != '.' || text[2] < '0' || text[2] > '9' ||
        (text.size() > 3 && text[3] >= '0' && text[3] <= '9')) {
        return -1;
    }
    return (text[0] - '0') * 10 + (text[2] - '0');
}

// Reads one skeleton. _armature names the armature in progress and the find-again maps last as
// long as this object, so an instance serves one call of read.
class SkeletonReader {
public:
    explicit SkeletonReader(Reader& r) : r(r) {}

    DragonBonesData* read(const Value& root) {
        if (!r.object(root, "skeleton")) {
            return nullptr;
        }
        // Holds the data until the very end: armatures are added to it one by one, and a refusal
        // in the last of them still gives back the whole.
        Loose<DragonBonesData> data(r);
        if (!data.get()) {
            r.fail("out of memory");
            return nullptr;
        }
        std::string compatible;
        if (!r.string(root, "name", data->name, nullptr) || !r.string(root, "version", data->version, nullptr) ||
            !r.string(root, "compatibleVersion", compatible, "") ||
            !r.integer(root, "frameRate", data->frameRate, 24, 1, 240) || !r.userData(root, data->userData)) {
            return nullptr;
        }
        // The version chooses the layout: 4.5 or 5.0 ... 5.6.
        const int version = versionNumber(data->version);
        // A text that is not in the major.minor form gives -1 and is refused by the same test.
        if (version != 45 && (version < 50 || version > 56)) {
            r.fail("version \"%s\" is not one of 4.5, 5.0 ... 5.6", data->version.c_str());
            return nullptr;
        }
        // An absent compatibleVersion is accepted. A given one must be readable and not above 5.6;
        // it has no part in choosing the layout.
        if (!compatible.empty() && (versionNumber(compatible) < 0 || versionNumber(compatible) > 56)) {
            r.fail("compatibleVersion \"%s\" is above 5.6", compatible.c_str());
            return nullptr;
        }
        // Set before the rest of the tree is read, because the layout and the text booleans decide
        // how the slots, constraints and timelines below are taken.
        _legacy = version < 50;
        r.acceptTextBooleans(_legacy);
        if (_legacy && r.binary()) {
            r.fail("a binary skeleton holds the 5.x layout, not version \"%s\"", data->version.c_str());
            return nullptr;
        }
        if (const Value* global = Reader::member(root, "isGlobal")) {
            // Passes 0 and false, the two ways of writing that it is off; another number, true or
            // another type is refused.
            if (!(global->IsNumber() && global->GetDouble() == 0.0) && !(global->IsBool() && !global->GetBool())) {
                r.fail("\"isGlobal\" other than 0 (transforms in armature space) is not applied");
                return nullptr;
            }
        }
        if (const Value* atlases = r.array(root, "textureAtlas")) {
            for (const Value& atlas : atlases->GetArray()) {
                // Checked now, built later: the atlas is validated without making regions, then
                // written back to JSON text and kept with the skeleton. A bad embedded atlas
                // therefore stops the skeleton's load and does not surface when the text is used.
                if (!readAtlas(r, atlas, nullptr, 1.0f)) {
                    return nullptr;
                }
                rapidjson::StringBuffer text;
                rapidjson::Writer<rapidjson::StringBuffer> writer(text);
                atlas.Accept(writer);
                if (!r.made(text.GetSize())) {
                    return nullptr;
                }
                data->embeddedAtlases.emplace_back(text.GetString(), text.GetSize());
            }
        } else if (!r.error().empty()) {
            return nullptr;
        }
        // Required: a skeleton without armatures is refused. The error is already set when null
        // comes back.
        const Value* armatures = r.array(root, "armature", true);
        if (!armatures) {
            return nullptr;
        }
        // readArmature looks names up in _data and adds to it, so the pointer must be in place
        // before the loop. Ownership stays with the Loose.
        _data = data.get();
        for (const Value& armature : armatures->GetArray()) {
            if (!readArmature(armature)) {
                return nullptr;
            }
        }
        // Must follow the loop: a display may name an armature that is listed after its own.
        if (!checkChildArmatures()) {
            return nullptr;
        }
        return data.release();
    }

private:
    bool readArmature(const Value& value) {
        if (!r.object(value, "armature")) {
            return false;
        }
        Loose<ArmatureData> armature(r);
        if (!armature.get()) {
            return r.fail("out of memory");
        }
        std::string type;
        unsigned frameRate = 0;
        if (!r.string(value, "name", armature->name, nullptr) || !r.string(value, "type", type, "Armature") ||
            !r.integer(value, "frameRate", frameRate, 0, 0, 240) || !r.userData(value, armature->userData)) {
            return false;
        }
        // 0 or an absent rate takes the skeleton's, which is at least 1, so the division that
        // makes an animation's duration has a divisor above zero.
        armature->frameRate = frameRate == 0 ? _data->frameRate : frameRate;
        if (type == "Armature") {
            armature->type = ArmatureType::Armature;
        } else if (type == "MovieClip") {
            armature->type = ArmatureType::MovieClip;
        } else if (type == "Stage") {
            armature->type = ArmatureType::Stage;
        } else {
            return r.fail("armature type \"%s\" is unknown", type.c_str());
        }
        if (const Value* aabb = Reader::member(value, "aabb")) {
            // Written straight into the armature and scaled once all four numbers are read. The
            // sizes may not be negative, the position may.
            Rectangle& box = armature->aabb;
            if (!r.object(*aabb, "aabb") || !r.number(*aabb, "x", box.x, 0.0f) ||
                !r.number(*aabb, "y", box.y, 0.0f) || !r.number(*aabb, "width", box.width, 0.0f, 0) ||
                !r.number(*aabb, "height", box.height, 0.0f, 0)) {
                return false;
            }
            box.x *= r.scale();
            box.y *= r.scale();
            box.width *= r.scale();
            box.height *= r.scale();
        }
        // The readers below add to the armature through this pointer while the Loose still owns
        // it.
        _armature = armature.get();
        // Bones are required, and they come first because the slots, constraints and weighted
        // meshes below resolve bone names or indices at once.
        const Value* bones = r.array(value, "bone", true);
        if (!bones) {
            return false;
        }
        for (const Value& bone : bones->GetArray()) {
            if (!readBone(bone)) {
                return false;
            }
        }
        // The order matters. A constraint needs its bones, a skin its slots, and an animation
        // looks up bones, slots, constraints and the skins' meshes, so moving one of these earlier
        // would refuse valid files.
        if (!readSlots(value) || !readList(value, "ik", &SkeletonReader::readConstraint) ||
            !readList(value, "skin", &SkeletonReader::readSkin) ||
            !readList(value, "animation", &SkeletonReader::readAnimation)) {
            return false;
        }
        if (const Value* actions = r.array(value, "defaultActions")) {
            for (const Value& action : actions->GetArray()) {
                ActionData* made = nullptr;
                // addAction takes the action over on success. If it declines, made is still ours
                // and goes back to the pool; if readAction failed, made is null and nothing is
                // owed.
                if (!readAction(action, made) || !_armature->addAction(made, true)) {
                    if (made) {
                        made->returnToPoolUnchecked();
                    }
                    return r.fail("default action refused");
                }
            }
        } else if (!r.error().empty()) {
            return false;
        }
        // The name is tested before the add, so the first armature of a name stays and the second
        // is refused. Only after the add may the Loose let go, or the object would be returned to
        // the pool while in use.
        if (_data->getArmature(armature->name) || !_data->addArmature(armature.get())) {
            return r.fail("armature \"%s\" is listed twice", armature->name.c_str());
        }
        armature.release();
        return true;
    }

    bool readList(const Value& value, const char* key, bool (SkeletonReader::*readOne)(const Value&, unsigned)) {
        // Runs one reader method over an optional list. An absent list succeeds; the first item
        // refused ends the walk.
        const Value* list = r.array(value, key);
        if (!list) {
            return r.error().empty();
        }
        unsigned index = 0;
        for (const Value& item : list->GetArray()) {
            if (!(this->*readOne)(item, index++)) {
                return false;
            }
        }
        return true;
    }

    // The 5.x layout lists slots in draw order; the 4.5 layout gives it by
    // each slot's `z` (equal values keep the list order).
    bool readSlots(const Value& value) {
        const Value* list = r.array(value, "slot");
        if (!list) {
            return r.error().empty();
        }
        std::vector<std::pair<long long, const Value*>> order;
        for (const Value& item : list->GetArray()) {
            // In the 5.x layout z is simply the place in the list, so the sort below changes
            // nothing. In 4.5 it is also the fallback for a slot without "z".
            long long z = (long long)order.size();
            if (_legacy) {
                if (!r.object(item, "slot") || !r.integer(item, "z", z, z, -65535, 65535)) {
                    return false;
                }
            }
            order.emplace_back(z, &item);
        }
        // Stable, because equal z values must keep the list order: slots A, B, C with z 2, 0, 2
        // come out as B, A, C. The pointers refer to values in the document, which is not changed
        // meanwhile.
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<long long, const Value*>& a, const std::pair<long long, const Value*>& b) {
                             return a.first < b.first;
                         });
        unsigned index = 0;
        // The index passed on is the place after sorting, and readSlot stores it as the slot's
        // zOrder. Slots are also added in this order.
        for (const auto& entry : order) {
            if (!readSlot(*entry.second, index++)) {
                return false;
            }
        }
        return true;
    }

    bool readConstraint(const Value& value, unsigned) {
        if (!r.object(value, "IK constraint")) {
            return false;
        }
        Loose<ConstraintData> ik(r);
        if (!ik.get()) {
            return r.fail("out of memory");
        }
        std::string type, bone, target;
        if (!r.string(value, "name", ik->name, nullptr) || !r.string(value, "type", type, "ik") ||
            !r.string(value, "bone", bone, nullptr) || !r.string(value, "target", target, nullptr) ||
            !r.boolean(value, "bendPositive", ik->bendPositive, true) ||
            !r.integer(value, "chain", ik->chain, 0, 0, 1 << 20) ||
            !r.number(value, "weight", ik->weight, 1.0f, 0.0, 1.0)) {
            return false;
        }
        // Kinds and settings that playback does not apply are refused by name, so a file does not
        // load and then move differently from what it describes.
        if (type != "ik") {
            return r.fail("constraint \"%s\" of type \"%s\" is not applied", ik->name.c_str(), type.c_str());
        }
        if (ik->chain > 1) {
            return r.fail("IK constraint \"%s\" with \"chain\" %u is not applied (0 or 1)", ik->name.c_str(),
                          ik->chain);
        }
        ik->bone = _armature->getBone(bone);
        ik->target = _armature->getBone(target);
        // An unknown name gives a null bone here, so this one test covers both missing bones and a
        // target equal to the bone itself.
        if (!ik->bone || !ik->target || ik->bone == ik->target) {
            return r.fail("IK constraint \"%s\" needs two different bones of the armature", ik->name.c_str());
        }
        // A chain of 1 also involves the bone's parent, so the bone must have one.
        if (ik->chain == 1 && !ik->bone->parent) {
            return r.fail("IK constraint \"%s\" chains a root bone", ik->name.c_str());
        }
        if (_armature->getConstraint(ik->name) || !_armature->addConstraint(ik.get())) {
            return r.fail("constraint \"%s\" is listed twice", ik->name.c_str());
        }
        ik.release();
        return true;
    }

    bool readBone(const Value& value) {
        if (!r.object(value, "bone")) {
            return false;
        }
        Loose<BoneData> bone(r);
        if (!bone.get()) {
            return r.fail("out of memory");
        }
        std::string parent;
        if (!r.string(value, "name", bone->name, nullptr) || !r.string(value, "parent", parent, "") ||
            !r.number(value, "length", bone->length, 0.0f, 0) || !r.transform(value, bone->transform) ||
            !r.boolean(value, "inheritTranslation", bone->inheritTranslation, true) ||
            !r.boolean(value, "inheritRotation", bone->inheritRotation, true) ||
            !r.boolean(value, "inheritScale", bone->inheritScale, true) ||
            !r.boolean(value, "inheritReflection", bone->inheritReflection, true) ||
            !r.userData(value, bone->userData)) {
            return false;
        }
        bone->length *= r.scale();
        // The parent is looked up among the bones added so far, so a bone can name only one listed
        // before it. That keeps the list parents first and rules out loops: a bone is not yet in
        // the armature when its own parent is sought.
        if (!parent.empty()) {
            bone->parent = _armature->getBone(parent);
            if (!bone->parent) {
                return r.fail("bone \"%s\" names parent \"%s\", not listed before it", bone->name.c_str(),
                              parent.c_str());
            }
        }
        // Looked up before the add, so a repeated name is refused and the first bone keeps it.
        if (_armature->getBone(bone->name) || !_armature->addBone(bone.get())) {
            return r.fail("bone \"%s\" is listed twice", bone->name.c_str());
        }
        bone.release();
        return true;
    }

    bool readSlot(const Value& value, unsigned index) {
        if (!r.object(value, "slot")) {
            return false;
        }
        Loose<SlotData> slot(r);
        if (!slot.get()) {
            return r.fail("out of memory");
        }
        std::string parent;
        int blendMode = 0;
        if (!r.string(value, "name", slot->name, nullptr) || !r.string(value, "parent", parent, nullptr) ||
            !r.integer(value, "displayIndex", slot->displayIndex, 0, -1, 65535) || !readBlendMode(value, blendMode) ||
            !r.userData(value, slot->userData)) {
            return false;
        }
        // The place readSlots has worked out, not a value from the file.
        slot->zOrder = int(index);
        slot->setBlendMode(blendMode);
        // A slot with a colour of its own gets its own object; the others point at the default
        // colour, which is shared and so must not be written through a slot.
        if (const Value* color = Reader::member(value, "color")) {
            ColorTransform read;
            // Read into a local first, so a refused colour leaves no object behind to give back.
            if (!r.color(*color, read)) {
                return false;
            }
            ColorTransform* owned = SlotData::createColor();
            if (!owned) {
                return r.fail("out of memory");
            }
            *owned = read;
            slot->setColor(owned);
        } else {
            slot->setColor(SlotData::getDefaultColor());
        }
        // Resolved after the fields are read. A slot needs a bone, so there is no fallback for an
        // unknown name.
        slot->parent = _armature->getBone(parent);
        if (!slot->parent) {
            return r.fail("slot \"%s\" names the unknown bone \"%s\"", slot->name.c_str(), parent.c_str());
        }
        if (_armature->getSlot(slot->name) || !_armature->addSlot(slot.get())) {
            return r.fail("slot \"%s\" is listed twice", slot->name.c_str());
        }
        slot.release();
        return true;
    }

    // A name, or one of the numbers the tool writes for the same modes.
    bool readBlendMode(const Value& value, int& out) {
        const Value* mode = Reader::member(value, "blendMode");
        // Absent means normal. "multiply" and 10 both give 10, so the data holds one number for
        // either spelling; a mode outside the table is refused and not drawn as normal.
        out = 0;
        if (!mode) {
            return true;
        }
        static const struct {
            const char* name;
            int number;
        } kModes[] = {{"normal", 0}, {"add", 1}, {"multiply", 10}, {"screen", 12}};
        for (const auto& known : kModes) {
            if ((mode->IsString() && std::strcmp(mode->GetString(), known.name) == 0) ||
                (mode->IsNumber() && mode->GetDouble() == double(known.number))) {
                out = known.number;
                return true;
            }
        }
        if (mode->IsString()) {
            return r.fail("blend mode \"%s\" is not applied", mode->GetString());
        }
        return r.fail("blend mode %g is not applied", mode->IsNumber() ? mode->GetDouble() : -1.0);
    }

    bool readSkin(const Value& value, unsigned) {
        if (!r.object(value, "skin")) {
            return false;
        }
        Loose<SkinData> skin(r);
        if (!skin.get()) {
            return r.fail("out of memory");
        }
        if (!r.string(value, "name", skin->name, "default", true)) {
            return false;
        }
        // A missing name and an empty one mean the same skin, "default". Deform timelines map an
        // empty skin name the same way, so the two find each other.
        if (skin->name.empty()) {
            skin->name = "default";
        }
        if (const Value* slots = r.array(value, "slot")) {
            for (const Value& entry : slots->GetArray()) {
                std::string slotName;
                if (!r.object(entry, "skin slot") || !r.string(entry, "name", slotName, nullptr)) {
                    return false;
                }
                // Skins may only fill slots of this armature, so readSlots must have run.
                if (!_armature->getSlot(slotName)) {
                    return r.fail("skin \"%s\" names the unknown slot \"%s\"", skin->name.c_str(), slotName.c_str());
                }
                if (skin->getDisplays(slotName)) {
                    return r.fail("skin \"%s\" lists slot \"%s\" twice", skin->name.c_str(), slotName.c_str());
                }
                // Creates the slot's entry even when no displays follow, so the slot is present in
                // the skin with an empty list.
                skin->displays[slotName];
                const Value* displays = r.array(entry, "display");
                if (!displays) {
                    if (!r.error().empty()) {
                        return false;
                    }
                    // A slot entry without a "display" list is valid and simply stays empty.
                    continue;
                }
                for (const Value& display : displays->GetArray()) {
                    if (!readDisplay(display, *skin.get(), slotName)) {
                        return false;
                    }
                }
            }
        } else if (!r.error().empty()) {
            return false;
        }
        if (_armature->getSkin(skin->name) || !_armature->addSkin(skin.get())) {
            return r.fail("skin \"%s\" is listed twice", skin->name.c_str());
        }
        skin.release();
        return true;
    }

    bool readDisplay(const Value& value, SkinData& skin, const std::string& slotName) {
        if (!value.IsObject()) {
            return r.fail("a display is not an object");
        }
        std::string type;
        if (!r.string(value, "type", type, "image")) {
            return false;
        }
        // Each branch keeps its object loose while it is read and releases it only when ok. Past
        // the branches made is owned by this method until addDisplay takes it.
        DisplayData* made = nullptr;
        bool ok = false;
        if (type == "image") {
            Loose<ImageDisplayData> image(r);
            ok = image.get() && readImage(value, *image.get());
            made = ok ? image.release() : nullptr;
        } else if (type == "mesh") {
            Loose<MeshDisplayData> mesh(r);
            ok = mesh.get() && readMesh(value, *mesh.get());
            made = ok ? mesh.release() : nullptr;
        } else if (type == "armature") {
            Loose<ArmatureDisplayData> child(r);
            ok = child.get() &&
                 r.string(value, "name", child->name, nullptr) && r.transform(value, child->transform);
            if (ok) {
                child->type = DisplayType::Armature;
                // Only the link is noted here; whether the armature exists is checked at the end
                // of the read. The pointer refers to the name inside the display, and a later
                // refusal ends the load before the list is walked.
                _childArmatures.emplace_back(_armature, &child->name);
            }
            made = ok ? child.release() : nullptr;
        } else if (type == "boundingBox") {
            Loose<BoundingBoxDisplayData> box(r);
            ok = box.get() && readBoundingBox(value, *box.get());
            made = ok ? box.release() : nullptr;
        } else if (type == "path") {
            // Drawn by nothing: an empty place keeps the display indices.
            return skin.addDisplay(slotName, nullptr) || r.fail("out of memory");
        } else {
            return r.fail("display type \"%s\" is not applied", type.c_str());
        }
        // The text shows only when nothing more precise was recorded, for example when the pool
        // gave no object.
        if (!ok) {
            return r.fail("display refused");
        }
        // Displays of one slot are told apart by name within a skin. The duplicate is already
        // released from its Loose, so it is returned here.
        if (skin.getDisplay(slotName, made->name)) {
            made->returnToPoolUnchecked();
            return r.fail("slot \"%s\" lists display \"%s\" twice", slotName.c_str(), made->name.c_str());
        }
        skin.addDisplay(slotName, made);
        return true;
    }

    bool readImage(const Value& value, ImageDisplayData& image) {
        image.type = DisplayType::Image;
        if (!r.string(value, "name", image.name, nullptr) ||
            !r.string(value, "path", image.path, image.name.c_str()) || !r.transform(value, image.transform)) {
            return false;
        }
        // The pivot is in parts of the image's size, the centre when the key or one of its two
        // numbers is absent. The path falls back to the display's name.
        image.pivot = Point{0.5f, 0.5f};
        if (const Value* pivot = Reader::member(value, "pivot")) {
            return r.object(*pivot, "pivot") && r.number(*pivot, "x", image.pivot.x, 0.5f) &&
                   r.number(*pivot, "y", image.pivot.y, 0.5f);
        }
        return true;
    }

    // The tool's binary export keeps meshes and timelines in arrays of its
    // own layout, which are not read: one text for all, not a misleading
    // "0 uv values" for a mesh whose lists are there.
    bool toolLayout(const Value& value, const char* what) {
        // Returns false like fail. The name is looked up without a check of its own, because it
        // only fills the text.
        const Value* name = Reader::member(value, "name");
        return r.fail("the binary arrays of this file are not read (%s \"%s\" is in the tool's binary layout); "
                      "export JSON",
                      what, name && name->IsString() ? name->GetString() : "");
    }

    bool readMesh(const Value& value, MeshDisplayData& mesh) {
        mesh.type = DisplayType::Mesh;
        // Asked before the lists are read: a mesh of a binary file must name its uvs, vertices and
        // triangles as ranges, and an "offset" key or a missing list marks the other layout.
        if (r.binary() && (Reader::member(value, "offset") || !Reader::member(value, "uvs") ||
                           !Reader::member(value, "vertices") || !Reader::member(value, "triangles"))) {
            return toolLayout(value, "mesh");
        }
        if (!r.string(value, "name", mesh.name, nullptr) || !r.string(value, "path", mesh.path, mesh.name.c_str()) ||
            !r.transform(value, mesh.transform) || !r.number(value, "width", mesh.width, 0.0f, 0) ||
            !r.number(value, "height", mesh.height, 0.0f, 0)) {
            return false;
        }
        // A mesh of this armature that named the same ranges of the binary
        // arrays has made these lists already: this one shares them.
        MeshRanges ranges;
        // For JSON this is false and the mesh is read in full. For the container, equal ranges in
        // one armature mean equal lists, whatever the meshes are called, so name, path, transform
        // and size were read above for each.
        const bool cached = r.binary() && meshRanges(value, ranges);
        if (cached) {
            auto found = _meshes.find(ranges);
            if (found != _meshes.end()) {
                return shareGeometry(value, *found->second, mesh);
            }
        }
        std::vector<float> vertices, uvs, weights, bonePose, slotPose;
        std::vector<int> triangles;
        if (!r.floatList(value, "vertices", vertices) || !r.floatList(value, "uvs", uvs, 0.0, 1.0) ||
            !r.integerList(value, "triangles", triangles, 0, 65535, false) || !r.floatList(value, "weights", weights) ||
            !r.floatList(value, "bonePose", bonePose) || !r.floatList(value, "slotPose", slotPose)) {
            return false;
        }
        if (Reader::member(value, "share")) {
            return r.fail("mesh \"%s\" shares another mesh (\"share\" is not applied)", mesh.name.c_str());
        }
        // At least three vertices, two values each, and at most 65535 vertices, so a vertex index
        // fits the uint16_t list made below.
        if (uvs.size() % 2 != 0 || uvs.size() < 6 || uvs.size() > 2 * 65535) {
            return r.fail("mesh \"%s\" has %zu uv values", mesh.name.c_str(), uvs.size());
        }
        const unsigned vertexCount = static_cast<unsigned>(uvs.size() / 2);
        if (vertices.size() != uvs.size()) {
            return r.fail("mesh \"%s\" has %zu vertex values for %u vertices", mesh.name.c_str(), vertices.size(),
                          vertexCount);
        }
        if (triangles.empty() || triangles.size() % 3 != 0) {
            return r.fail("mesh \"%s\" has %zu triangle indices", mesh.name.c_str(), triangles.size());
        }
        // Checked once while loading, so later users may index the vertices with these numbers
        // directly.
        for (int index : triangles) {
            if (static_cast<unsigned>(index) >= vertexCount) {
                return r.fail("mesh \"%s\" names vertex %d of %u", mesh.name.c_str(), index, vertexCount);
            }
        }
        // A weighted mesh needs the three lists together. Counting the keys and not the values
        // tells an empty list from an absent one.
        const int parts = int(Reader::member(value, "weights") != nullptr) +
                          int(Reader::member(value, "bonePose") != nullptr) +
                          int(Reader::member(value, "slotPose") != nullptr);
        if (parts != 0 && parts != 3) {
            return r.fail("mesh \"%s\" needs all of weights, bonePose and slotPose, or none", mesh.name.c_str());
        }
        mesh.vertexCount = vertexCount;
        mesh.weighted = parts == 3;
        // Layout of ints: vertex count, triangle count, 0, then 0 for a weighted mesh or -1 for a
        // plain one, then the triangle indices. Two triangles on four vertices start 4, 2, 0, -1
        // and go on with six indices.
        std::vector<int> ints = {int(vertexCount), int(triangles.size() / 3), 0, mesh.weighted ? 0 : -1};
        ints.insert(ints.end(), triangles.begin(), triangles.end());
        // Layout of floats: all positions first, then all uv values. With four vertices the
        // positions fill 0..7 and the uvs 8..15. A weighted mesh keeps zeros in the position part,
        // because its positions are stored per bone by readWeights.
        std::vector<float> floats(vertexCount * 2, 0.0f);
        floats.insert(floats.end(), uvs.begin(), uvs.end());
        if (!mesh.weighted) {
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                floats[i] = vertices[i] * r.scale();
            }
        }
        // The weights come last, since readWeights uses the vertex count set above.
        if (!r.list(ints, mesh.ints) || !r.list(floats, mesh.floats) ||
            !r.list(std::vector<uint16_t>(triangles.begin(), triangles.end()), mesh.triangleIndices) ||
            (mesh.weighted && !readWeights(mesh, vertices, weights, bonePose, slotPose))) {
            return false;
        }
        // Remembered only when the read succeeded, so a later mesh never copies half-made lists.
        // The map keeps the address, which stays good because the object itself moves on to the
        // skin.
        if (cached) {
            _meshes.emplace(ranges, &mesh);
        }
        return true;
    }

    // Where a binary mesh's lists lie: a range (or none) per key, and the
    // armature, whose bones a weighted mesh names.
    struct MeshRanges {
        // Part of the key because bone indices and positions in a bone's space hold for one
        // armature only.
        const ArmatureData* armature = nullptr;
        std::array<std::size_t, 12> at = {};  // start, count per key
        std::array<bool, 6> present = {};
        bool operator<(const MeshRanges& o) const {
            return std::tie(armature, at, present) < std::tie(o.armature, o.at, o.present);
        }
    };

    // False when a range is malformed: the lists' own reading then says
    // which, as it always did.
    bool meshRanges(const Value& value, MeshRanges& out) {
        static const char* const kKeys[6] = {"vertices", "uvs", "triangles", "weights", "bonePose", "slotPose"};
        out.armature = _armature;
        for (int k = 0; k < 6; ++k) {
            // Presence is kept beside the numbers: an absent key leaves 0, 0, which would
            // otherwise equal an empty range at the start of the array.
            out.present[k] = Reader::member(value, kKeys[k]) != nullptr;
            if (out.present[k] &&
                !r.peekRange(value, kKeys[k], k == 2 ? Reader::ArrayKind::Ints : Reader::ArrayKind::Floats,
                             out.at[2 * k], out.at[2 * k + 1])) {
                return false;
            }
        }
        return true;
    }

    // The lists of a mesh read from the same ranges (checked then): shared.
    bool shareGeometry(const Value& value, const MeshDisplayData& from, MeshDisplayData& mesh) {
        // Repeated from readMesh, whose own test stands after the point where this path leaves.
        if (Reader::member(value, "share")) {
            return r.fail("mesh \"%s\" shares another mesh (\"share\" is not applied)", mesh.name.c_str());
        }
        // The lists are copied as holders of the same blocks, so this costs no second read and no
        // new values.
        mesh.vertexCount = from.vertexCount;
        mesh.weighted = from.weighted;
        mesh.ints = from.ints;
        mesh.floats = from.floats;
        mesh.triangleIndices = from.triangleIndices;
        mesh.weight = from.weight;
        if (mesh.weighted) {
            // Both meshes point at one DeformMap. deformValues uses that address in its key, so
            // deform frames of the two can share their values too.
            _deformMaps[&mesh] = _deformMaps[&from];
        }
        return true;
    }

    // A bind matrix (a, b, c, d, tx, ty) in double, positions scaled.
    struct Bind {
        double a, b, c, d, tx, ty;
        void apply(double x, double y, double& ox, double& oy) const {
            ox = a * x + c * y + tx;
            oy = b * x + d * y + ty;
        }
    };

    // The tool keeps a weighted mesh's vertices in the slot's space at bind
    // time with the bind matrices of the slot and of each bone; the runtime
    // keeps, per (vertex, bone) pair, the vertex in that bone's bind space:
    // B_j⁻¹ × S × v.
    bool readWeights(MeshDisplayData& mesh, const std::vector<float>& vertices, const std::vector<float>& weights,
                     const std::vector<float>& bonePose, const std::vector<float>& slotPose) {
        // slotPose is one matrix of six numbers; bonePose holds seven per bone, the bone's index
        // and then its matrix, so 14 values describe two bones.
        if (slotPose.size() != 6 || bonePose.empty() || bonePose.size() % 7 != 0) {
            return r.fail("mesh \"%s\" has a malformed slotPose or bonePose", mesh.name.c_str());
        }
        const double s = double(r.scale());
        // The load scale goes into the shift only. The vertices are scaled as well below, so the
        // result is the unscaled one times s, and the linear part stays as the file gives it.
        const Bind slot{slotPose[0], slotPose[1], slotPose[2], slotPose[3], slotPose[4] * s, slotPose[5] * s};
        // Bones in bonePose order: the weight's list; inverses kept.
        std::vector<Bind> inverses;
        // Weights name bones by their index in the armature, the finished lists by their place in
        // bonePose. With bonePose for bones 4 and 1, entry 4 holds 0, entry 1 holds 1 and the rest
        // -1.
        std::vector<int> armatureIndex;  // per armature bone index, its place in the list (-1: none)
        armatureIndex.assign(_armature->sortedBones.size(), -1);
        // The weight's lists, made whole at the end.
        std::vector<int> ints = {int(mesh.vertexCount), int(bonePose.size() / 7)};
        std::vector<float> floats;
        std::vector<BoneData*> bones;
        for (std::size_t g = 0; g < bonePose.size(); g += 7) {
            const float index = bonePose[g];
            // The index comes as a float, so it must be whole and inside the list before it is
            // used as a subscript; the last test refuses a bone given twice.
            if (index != std::floor(index) || index < 0 || index >= float(_armature->sortedBones.size()) ||
                armatureIndex[std::size_t(index)] >= 0) {
                return r.fail("mesh \"%s\" bonePose names bone %g twice or outside the armature", mesh.name.c_str(),
                              double(index));
            }
            const double a = bonePose[g + 1], b = bonePose[g + 2], c = bonePose[g + 3], d = bonePose[g + 4];
            const double tx = bonePose[g + 5] * s, ty = bonePose[g + 6] * s;
            const double det = a * d - b * c;
            // Besides zero this refuses a determinant so small that its reciprocal overflows,
            // which would put infinities into the inverse.
            if (!std::isfinite(1.0 / det) || det == 0.0) {
                return r.fail("mesh \"%s\" bonePose of bone %g cannot be inverted", mesh.name.c_str(), double(index));
            }
            // The linear part is inverted and the shift is the bone's own shift taken back through
            // it, so apply carries a point from the slot's space at bind time into the bone's.
            inverses.push_back(Bind{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det,
                                    (b * tx - a * ty) / det});
            armatureIndex[std::size_t(index)] = int(inverses.size() - 1);
            // The bone's index in the armature's (parents first) list, as
            // the engine's slot resolves it.
            BoneData* bone = _armature->sortedBones[std::size_t(index)];
            ints.push_back(int(index));
            bones.push_back(bone);
        }
        auto made = std::make_shared<DeformMap>();
        // Filed under the mesh before it is filled; a refusal further down ends the whole load, so
        // a partial map is not used.
        _deformMaps[&mesh] = made;
        DeformMap& map = *made;
        WeightData& weight = mesh.weight;
        std::size_t cursor = 0;
        // weights is one stream: for each vertex a bone count n, then n pairs of bone index and
        // weight. A vertex on two bones reads 2, 0, 0.75, 3, 0.25 and moves the cursor by five.
        for (unsigned v = 0; v < mesh.vertexCount; ++v) {
            if (cursor >= weights.size()) {
                return r.fail("mesh \"%s\" weights end early", mesh.name.c_str());
            }
            const float n = weights[cursor++];
            // Whole, at least 1, no more than the bones listed, and with 2n values still to come,
            // so the inner loop reads without testing the end.
            if (n != std::floor(n) || n < 1 || n > float(inverses.size()) || weights.size() - cursor < 2 * std::size_t(n)) {
                return r.fail("mesh \"%s\" has a bad bone count", mesh.name.c_str());
            }
            // Per pair: its place, three floats, and its deform map's four
            // floats and vertex.
            if (!r.made(std::size_t(n) * 9 * sizeof(float))) {
                return false;
            }
            ints.push_back(int(n));
            double gx, gy;
            // The vertex in the slot's pose, worked out once and then carried into each of its
            // bones.
            slot.apply(double(vertices[2 * v]) * s, double(vertices[2 * v + 1]) * s, gx, gy);
            for (int k = 0; k < int(n); ++k) {
                const float boneIndex = weights[cursor++];
                const float w = weights[cursor++];
                if (boneIndex != std::floor(boneIndex) || boneIndex < 0 ||
                    boneIndex >= float(armatureIndex.size()) || armatureIndex[std::size_t(boneIndex)] < 0) {
                    return r.fail("mesh \"%s\" weight names bone %g without a bonePose", mesh.name.c_str(),
                                  double(boneIndex));
                }
                // The place in bonePose order picks the inverse and is what goes into ints, not
                // the armature index.
                const int place = armatureIndex[std::size_t(boneIndex)];
                const Bind& inverse = inverses[std::size_t(place)];
                double lx, ly;
                inverse.apply(gx, gy, lx, ly);
                ++weight.count;
                ints.push_back(place);
                floats.push_back(float(lx));
                floats.push_back(float(ly));
                floats.push_back(w);
                // Offsets turn with the linear parts only: B_j⁻¹ × S.
                map.linear.push_back(float(inverse.a * slot.a + inverse.c * slot.b));
                map.linear.push_back(float(inverse.b * slot.a + inverse.d * slot.b));
                map.linear.push_back(float(inverse.a * slot.c + inverse.c * slot.d));
                map.linear.push_back(float(inverse.b * slot.c + inverse.d * slot.d));
                map.vertex.push_back(v);
            }
        }
        // Values left over mean that the stream and the vertex count do not belong together, so
        // nothing read from it can be relied on.
        if (cursor != weights.size()) {
            return r.fail("mesh \"%s\" weights and vertices disagree", mesh.name.c_str());
        }
        // The vectors become shared lists only now, when their sizes are final; a list charged
        // past the budget or out of memory fails the mesh.
        return r.list(ints, weight.ints) && r.list(floats, weight.floats) && r.list(bones, weight.bones);
    }

    bool readBoundingBox(const Value& value, BoundingBoxDisplayData& box) {
        box.type = DisplayType::BoundingBox;
        std::string subType;
        if (!r.string(value, "name", box.name, nullptr) || !r.transform(value, box.transform) ||
            !r.string(value, "subType", subType, "rectangle") ||
            !r.integer(value, "color", box.color, 0, 0, 0xFFFFFF)) {
            return false;
        }
        if (subType == "polygon") {
            box.boxType = BoundingBoxType::Polygon;
            // Polygons naming one range of the binary arrays share its list.
            Range range;
            // A polygon with a size key is left out of the sharing, so it reaches the refusal
            // below even when its range is already known.
            const bool cached = !Reader::member(value, "width") && !Reader::member(value, "height") &&
                                r.peekRange(value, "vertices", Reader::ArrayKind::Floats, range.first, range.second);
            // The stored list is already scaled and its length checked. The scale is the same for
            // the whole load, so the range alone is enough as a key.
            if (const SharedList<float>* known = cached ? find(_polygons, range) : nullptr) {
                box.vertices = *known;
                return true;
            }
            std::vector<float> vertices;
            // One refusal for a size key, too few points or an odd list; if floatList has failed,
            // its more exact text is the one kept.
            if (Reader::member(value, "width") || Reader::member(value, "height") ||
                !r.floatList(value, "vertices", vertices) || vertices.size() < 6 || vertices.size() % 2 != 0) {
                return r.fail("polygon \"%s\" needs 3 or more points and no size", box.name.c_str());
            }
            for (float& v : vertices) {
                v *= r.scale();
            }
            if (!r.list(vertices, box.vertices)) {
                return false;
            }
            if (cached) {
                _polygons.emplace(range, box.vertices);
            }
            return true;
        }
        if (subType == "rectangle") {
            box.boxType = BoundingBoxType::Rectangle;
        } else if (subType == "ellipse") {
            box.boxType = BoundingBoxType::Ellipse;
        } else {
            return r.fail("bounding box type \"%s\" is unknown", subType.c_str());
        }
        // The reverse rule of the polygon: a rectangle or ellipse has a size and no points. Sizes
        // may be 0 but not negative, and hit tests use their halves around the origin.
        if (Reader::member(value, "vertices") || !r.number(value, "width", box.width, 0.0f, 0) ||
            !r.number(value, "height", box.height, 0.0f, 0)) {
            return r.fail("bounding box \"%s\" is malformed", box.name.c_str());
        }
        box.width *= r.scale();
        box.height *= r.scale();
        return true;
    }

    // With a slot (4.5 slot frames), the play is for the slot's child armature.
    bool readAction(const Value& value, ActionData*& out, const std::string* slot = nullptr) {
        Loose<ActionData> action(r);
        std::string type;
        if (!action.get() || !r.keys(value, "action", {"type", "gotoAndPlay"}) ||
            !r.string(value, "type", type, "play") || !r.string(value, "gotoAndPlay", action->name, nullptr)) {
            return false;
        }
        if (type != "play") {
            return r.fail("action type \"%s\" is unknown", type.c_str());
        }
        action->type = ActionData::Type::Play;
        // The animation named may be read later, or belong to an armature read later, so the play
        // is only queued. checkChildArmatures looks the names up at the end: own plays in this
        // armature, slot plays in the slot's child armatures.
        if (slot) {
            _childPlays.push_back({_armature, slot, action->name});
        } else {
            _playActions.emplace_back(_armature, action->name);
        }
        out = action.release();
        return true;
    }

    // Frame keys shared by every tweened frame: no key (or a null easing)
    // is stepped, `curve` wins over `tweenEasing`.
    bool readTween(const Value& value, FrameData& frame) {
        // Frames naming one curve range of the binary arrays share its list.
        Range range;
        // False for JSON, for an absent key and for a bad range; the latter is then reported by
        // floatList.
        const bool cached = r.peekRange(value, "curve", Reader::ArrayKind::FrameFloats, range.first, range.second);
        if (const SharedList<float>* known = cached ? find(_curves, range) : nullptr) {
            frame.curve = *known;
        } else if (Reader::member(value, "curve")) {
            // Control points: x within 0..1, y may overshoot (clamped for colours).
            std::vector<float> curve;
            if (!r.floatList(value, "curve", curve, -10.0, 10.0, Reader::Array::Frame)) {
                return false;
            }
            // Even places are x values, odd ones y. Only x is held to 0..1, as it stands for the
            // progress between two frames.
            for (std::size_t i = 0; i < curve.size(); i += 2) {
                if (curve[i] < 0.0f || curve[i] > 1.0f) {
                    return r.fail("a curve's x values lie within 0..1");
                }
            }
            if (!r.list(curve, frame.curve)) {
                return false;
            }
            // Stored before the length is tested for being even; if that test fails the load ends,
            // so no other frame sees the entry.
            if (cached) {
                _curves.emplace(range, frame.curve);
            }
        }
        const Value* easing = Reader::member(value, "tweenEasing");
        // The key is asked for, not the list's length, so an empty curve is refused and does not
        // turn into a stepped frame.
        if (Reader::member(value, "curve")) {
            if (frame.curve.empty() || frame.curve.size() % 2 != 0) {
                return r.fail("a curve needs an even, non-empty list");
            }
            // The curve wins: a tweenEasing beside it is not read. With neither key, or with a
            // null easing, tweenType keeps the value the frame was made with.
            frame.tweenType = TweenType::Curve;
        } else if (easing && !easing->IsNull()) {
            if (!r.number(value, "tweenEasing", frame.tweenEasing, 0.0f, -100.0, 100.0)) {
                return false;
            }
            frame.tweenType = TweenType::Line;
        }
        return true;
    }

    // A timeline's own timing inside its animation is not applied.
    bool timing(const Value& timeline, const char* what) {
        float scale = 1.0f, offset = 0.0f;
        if (!r.number(timeline, "scale", scale, 1.0f) || !r.number(timeline, "offset", offset, 0.0f)) {
            return false;
        }
        // Both defaults, 1 and 0, pass when written out; other values would change the timing, so
        // they are refused.
        if (scale != 1.0f || offset != 0.0f) {
            return r.fail("%s timeline \"scale\" or \"offset\" (its own timing) is not applied", what);
        }
        return true;
    }

    using FrameValues = bool (SkeletonReader::*)(const Value&, FrameData&);

    // The one reader for every kind of timeline: it checks keys, duration and position, and the
    // method in values fills in what is special to the kind. An absent frame list succeeds and
    // makes no timeline, so callers must not assume that one was added.
    bool readTimeline(const Value& owner, const char* key, TimelineType type, const std::string& target,
                      std::initializer_list<const char*> frameKeys, FrameValues values, AnimationData& animation,
                      TimelineData** into = nullptr) {
        const Value* frames = r.array(owner, key);
        if (!frames) {
            return r.error().empty();
        }
        Loose<TimelineData> timeline(r);
        if (!timeline.get()) {
            return r.fail("out of memory");
        }
        // Each frame with a list of a few values (a list a range names is
        // counted where it is made).
        if (!r.made(frames->Size() * (sizeof(FrameData) + 48)) || !r.made(target.size())) {
            return false;
        }
        // Room is reserved after the budget has agreed to the number of frames, not before.
        timeline->frames.reserve(frames->Size());
        timeline->type = type;
        timeline->target = target;
        unsigned position = 0;
        for (const Value& item : frames->GetArray()) {
            if (!r.keys(item, key, frameKeys)) {
                return false;
            }
            timeline->frames.emplace_back();
            FrameData& frame = timeline->frames.back();
            // A frame starts where the ones before it end. Durations 10, 5 and 0 give the
            // positions 0, 10 and 15.
            frame.position = position;
            if (!r.integer(item, "duration", frame.duration, 1, 0, 1 << 24) || !(this->*values)(item, frame)) {
                return false;
            }
            position += frame.duration;
            // Tested after each frame, so the sum stays within twice 1 << 24 and cannot wrap.
            // Ending exactly on the animation's length is allowed: the three frames above fit 15
            // frames.
            if (position > animation.frameCount) {
                return r.fail("timeline \"%s\" of \"%s\" outlasts its animation", key, target.c_str());
            }
        }
        // With into the caller receives the timeline and must attach it; without it the animation
        // gets it in its ordinary list.
        if (into) {
            *into = timeline.release();
            return true;
        }
        animation.addTimeline(timeline.release());
        return true;
    }

    bool translateValues(const Value& v, FrameData& f) {
        float x, y;
        if (!readTween(v, f) || !r.number(v, "x", x, 0.0f) || !r.number(v, "y", y, 0.0f)) {
            return false;
        }
        // Offsets are lengths, so they take the load scale, like a bone's own position.
        f.values = {x * r.scale(), y * r.scale()};
        return true;
    }

    bool rotateValues(const Value& v, FrameData& f) {
        float rotate, skew, clockwise;
        if (!readTween(v, f) || !r.number(v, "rotate", rotate, 0.0f) || !r.number(v, "skew", skew, 0.0f) ||
            !r.number(v, "clockwise", clockwise, 0.0f)) {
            return false;
        }
        // Extra turns are not played, so a frame that asks for them is refused and not silently
        // turned the short way.
        if (clockwise != 0.0f) {
            return r.fail("rotate frame \"clockwise\" %g (extra turns) is not applied", double(clockwise));
        }
        // Rotation first, then skew, in radians; rotate45Values fills the same two places.
        f.values = {rotate * kRadian, skew * kRadian};
        return true;
    }

    bool scaleValues(const Value& v, FrameData& f) {
        float x, y;
        // An absent factor is 1, not 0. Factors carry no length and are not multiplied by the load
        // scale.
        if (!readTween(v, f) || !r.number(v, "x", x, 1.0f) || !r.number(v, "y", y, 1.0f)) {
            return false;
        }
        f.values = {x, y};
        return true;
    }

    // 4.5: one bone frame holds the three kinds in its `transform`.
    const Value* frameTransform(const Value& v) {
        // A frame without a transform reads as an empty object, so the numbers take their
        // fallbacks. Null is returned only for a refused transform, which lets callers test one
        // pointer.
        static const Value kEmpty(rapidjson::kObjectType);
        const Value* t = Reader::member(v, "transform");
        if (!t) {
            return &kEmpty;
        }
        return r.keys(*t, "frame transform", {"x", "y", "skX", "skY", "scX", "scY"}) ? t : nullptr;
    }

    bool translate45Values(const Value& v, FrameData& f) {
        const Value* t = frameTransform(v);
        // The easing sits on the frame and the numbers in its transform. translateValues calls
        // readTween again on the transform, but frameTransform has let no tween key through there,
        // so the frame's easing stays.
        return t && readTween(v, f) && translateValues(*t, f);
    }

    bool rotate45Values(const Value& v, FrameData& f) {
        const Value* t = frameTransform(v);
        float skX, skY, tweenRotate;
        bool tweenScale = true;
        if (!t || !readTween(v, f) || !r.number(*t, "skX", skX, 0.0f) || !r.number(*t, "skY", skY, 0.0f) ||
            !r.number(v, "tweenRotate", tweenRotate, 0.0f) || !r.boolean(v, "tweenScale", tweenScale, true)) {
            return false;
        }
        // Only the settings that change nothing are accepted: tweenRotate 0 and tweenScale true.
        if (tweenRotate != 0.0f) {
            return r.fail("bone frame \"tweenRotate\" %g (extra turns) is not applied", double(tweenRotate));
        }
        if (!tweenScale) {
            return r.fail("bone frame \"tweenScale\" false is not applied");
        }
        // Turned into the 5.x pair: skX 50 and skY 20 give a rotation of 20 degrees and a skew of
        // 30.
        f.values = {skY * kRadian, (skX - skY) * kRadian};
        return true;
    }

    bool scale45Values(const Value& v, FrameData& f) {
        const Value* t = frameTransform(v);
        float x, y;
        if (!t || !readTween(v, f) || !r.number(*t, "scX", x, 1.0f) || !r.number(*t, "scY", y, 1.0f)) {
            return false;
        }
        f.values = {x, y};
        return true;
    }

    bool displayIndex(const Value& v, const char* key, FrameData& f) {
        int index = 0;
        // A given index lies between -1 and the last display of the slot's longest list, which
        // readSlotTimelines sets in _displayCount before the frames are read. With two displays 0
        // and 1 pass and 2 is refused.
        if (!r.integer(v, key, index, 0, -1, int(_displayCount) - 1)) {
            return false;
        }
        f.values = {float(index)};
        return true;
    }

    // Display frames never tween: their tween keys (4.5) are the colour's.
    bool displayValues(const Value& v, FrameData& f) { return displayIndex(v, "value", f); }
    // 4.5 slot frames also carry `actions`: plays on the slot's child armature.
    bool display45Values(const Value& v, FrameData& f) {
        if (!displayIndex(v, "displayIndex", f)) {
            return false;
        }
        if (const Value* actions = r.array(v, "actions")) {
            for (const Value& item : actions->GetArray()) {
                ActionData* action = nullptr;
                // Passing the slot's name marks the play as one for the child armature; without it
                // readAction would look for the animation in this armature.
                if (!readAction(item, action, _timelineSlot)) {
                    return false;
                }
                // From here the frame holds the action.
                f.actions.push_back(action);
            }
        }
        // Covers the list that was absent and the one that was malformed, since both come back as
        // null.
        return r.error().empty();
    }

    bool colorFrom(const Value& v, const char* key, FrameData& f) {
        // Without the key the colour keeps the default of ColorTransform and the frame is still
        // valid.
        ColorTransform c;
        if (!readTween(v, f)) {
            return false;
        }
        if (const Value* value = Reader::member(v, key)) {
            if (!r.color(*value, c)) {
                return false;
            }
        }
        // Eight floats in a fixed order: the multipliers of alpha, red, green and blue, then the
        // offsets in the same order.
        f.values = {c.alphaMultiplier, c.redMultiplier, c.greenMultiplier, c.blueMultiplier,
                    float(c.alphaOffset), float(c.redOffset), float(c.greenOffset), float(c.blueOffset)};
        return true;
    }

    bool colorValues(const Value& v, FrameData& f) { return colorFrom(v, "value", f); }
    bool color45Values(const Value& v, FrameData& f) { return colorFrom(v, "color", f); }

    // Offsets per vertex in the mesh's space; a weighted mesh keeps them per
    // (vertex, bone) pair in the bone's bind space (FORMAT.md, Playback).
    bool deformValues(const Value& v, FrameData& f) {
        // offset counts single values, not vertices: offset 3 is the y of vertex 1.
        unsigned offset = 0;
        if (!readTween(v, f) || !r.integer(v, "offset", offset, 0, 0, 1 << 20)) {
            return false;
        }
        const std::size_t limit = 2 * std::size_t(_deformMesh->vertexCount);
        // Frames naming one range at one offset share their values (a
        // weighted mesh's turned with its pairs: those of meshes that share
        // their lists are one).
        DeformKey key{_deformMesh->weighted ? _deformMaps[_deformMesh].get() : nullptr, offset, {}};
        const bool cached =
            r.peekRange(v, "vertices", Reader::ArrayKind::FrameFloats, key.range.first, key.range.second);
        if (const SharedList<float>* known = cached ? find(_deforms, key) : nullptr) {
            // Checked again although the list is known: it may have been read for another plain
            // mesh with more vertices.
            if (offset + key.range.second > limit) {
                return r.fail("deform frame reaches past its mesh's %zu values", limit);
            }
            f.values = *known;
            return true;
        }
        std::vector<float> vertices;
        if (!r.floatList(v, "vertices", vertices, -1e30, 1e30, Reader::Array::Frame)) {
            return false;
        }
        if (offset + vertices.size() > limit) {
            return r.fail("deform frame reaches past its mesh's %zu values", limit);
        }
        std::vector<float> values;
        if (!_deformMesh->weighted) {
            // The list starts with the offset and the moved values follow. Offset 4 with the
            // values 1, 2 at a scale of 0.5 gives 4, 0.5, 1.
            values.assign(1, float(offset));
            for (float value : vertices) {
                values.push_back(value * r.scale());
            }
        } else if (!weightedDeform(vertices, offset, values)) {
            return false;
        }
        if (!r.list(values, f.values)) {
            return false;
        }
        if (cached) {
            _deforms.emplace(key, f.values);
        }
        return true;
    }

    // Only the pairs of the vertices the frame moves (a vertex's pairs are
    // consecutive): a frame costs what the file gives it, not the mesh's
    // pair count.
    bool weightedDeform(const std::vector<float>& vertices, unsigned offset, std::vector<float>& values) {
        const DeformMap& map = *_deformMaps[_deformMesh];
        const std::size_t end = offset + vertices.size();
        // The search needs map.vertex in ascending order, which readWeights provides by walking
        // the vertices in turn. The first vertex is rounded down and the end rounded up: offset 3
        // with two values touches the places 3 and 4, so vertices 1 and 2 are taken.
        const auto first = std::lower_bound(map.vertex.begin(), map.vertex.end(), unsigned(offset / 2));
        const auto last = std::lower_bound(first, map.vertex.end(), unsigned((end + 1) / 2));
        const std::size_t p0 = std::size_t(first - map.vertex.begin());
        // The offset in this list counts the floats of the pairs, two for each, so the first pair
        // p0 starts at 2 * p0. An empty frame stores just a 0.
        values.assign(1, vertices.empty() ? 0.0f : float(2 * p0));
        if (vertices.empty()) {
            return true;
        }
        // The values are counted before they are made.
        if (!r.made(2 * sizeof(float) * std::size_t(last - first))) {
            return false;
        }
        // A vertex may be covered only in part. In the example above its x at place 2 is not in
        // the frame and counts as 0, while its y at place 3 is the first value given.
        auto value = [&](std::size_t j) {
            return j >= offset && j < end ? double(vertices[j - offset]) * double(r.scale()) : 0.0;
        };
        for (std::size_t p = p0; p < std::size_t(last - map.vertex.begin()); ++p) {
            const double x = value(2 * std::size_t(map.vertex[p])), y = value(2 * std::size_t(map.vertex[p]) + 1);
            const float* m = &map.linear[4 * p];
            // Only the linear map is applied: a shift of a vertex is a direction, and the
            // positions of the slot and the bone have no part in it.
            values.push_back(float(m[0] * x + m[2] * y));
            values.push_back(float(m[1] * x + m[3] * y));
        }
        return true;
    }

    bool ikValues(const Value& v, FrameData& f) {
        float weight = 1.0f;
        bool bend = true;
        if (!readTween(v, f) || !r.number(v, "weight", weight, 1.0f, 0.0, 1.0) ||
            !r.boolean(v, "bendPositive", bend, true)) {
            return false;
        }
        // The bend is kept as 1 or 0 so that it fits the float list.
        f.values = {weight, bend ? 1.0f : 0.0f};
        return true;
    }

    bool zOrderValues(const Value& v, FrameData& f) {
        const int count = int(_armature->sortedSlots.size());
        // Frames naming one range of pairs (checked against this armature's
        // slots) share its list.
        ZOrderKey key{_armature, {}};
        const bool cached = r.peekRange(v, "zOrder", Reader::ArrayKind::FrameInts, key.range.first, key.range.second);
        if (const SharedList<float>* known = cached ? find(_zOrders, key) : nullptr) {
            f.values = *known;
            return true;
        }
        std::vector<int> pairs;
        if (!r.integerList(v, "zOrder", pairs, -65535, 65535, true)) {
            return false;
        }
        if (pairs.size() % 2 != 0) {
            return r.fail("z-order frame holds an odd list");
        }
        std::vector<float> values;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            // A pair is a slot's place and the shift from it, and both the place and its target
            // must lie in the list. With four slots 3, -2 moves to place 1, while 3, 1 would reach
            // 4 and is refused.
            if (pairs[i] < 0 || pairs[i] >= count || pairs[i] + pairs[i + 1] < 0 || pairs[i] + pairs[i + 1] >= count) {
                return r.fail("z-order frame moves a slot outside the list");
            }
            values.push_back(float(pairs[i]));
            values.push_back(float(pairs[i + 1]));
        }
        if (!r.list(values, f.values)) {
            return false;
        }
        if (cached) {
            _zOrders.emplace(key, f.values);
        }
        return true;
    }

    // One frame event: its name, bone and data (5.x: `ints`, `floats`,
    // `strings` on the event itself, or `data`).
    bool frameEvent(const Value& event, const char* nameKey, FrameData& f) {
        // nameKey is "name" for an event of a 5.x list and "event" for a 4.5 frame, where the
        // event's keys stand on the frame itself.
        Loose<ActionData> action(r);
        if (!action.get() || !r.string(event, nameKey, action->name, nullptr) ||
            !r.string(event, "bone", action->boneName, "")) {
            return false;
        }
        // The bone is optional, but a named one must exist, so bones have to be read before
        // animations.
        if (!action->boneName.empty() && !_armature->getBone(action->boneName)) {
            return r.fail("event \"%s\" names the unknown bone \"%s\"", action->name.c_str(),
                          action->boneName.c_str());
        }
        // A "data" object wins; only without it are the lists on the event itself taken, by
        // reading the event as if it were the data.
        if (const Value* data = Reader::member(event, "data")) {
            if (!r.userDataValue(*data, action->data)) {
                return false;
            }
        } else if (Reader::member(event, "ints") || Reader::member(event, "floats") ||
                   Reader::member(event, "strings")) {
            // The other keys of the event do no harm in this call, because userDataValue looks up
            // its three lists and nothing else.
            if (!r.userDataValue(event, action->data)) {
                return false;
            }
        }
        action->type = ActionData::Type::Frame;
        f.actions.push_back(action.release());
        return true;
    }

    bool sound(const Value& v, FrameData& f) {
        // Absent is fine. Present, it must be a non-empty text, and it becomes an action of its
        // own beside the events.
        if (Reader::member(v, "sound")) {
            Loose<ActionData> sound(r);
            if (!sound.get() || !r.string(v, "sound", sound->name, nullptr)) {
                return false;
            }
            sound->type = ActionData::Type::Sound;
            f.actions.push_back(sound.release());
        }
        return true;
    }

    bool actionValues(const Value& v, FrameData& f) {
        // The actions of a frame are appended in a fixed order: events, then the sound, then the
        // plays.
        if (const Value* events = r.array(v, "events")) {
            for (const Value& event : events->GetArray()) {
                if (!r.keys(event, "event", {"name", "bone", "data", "ints", "floats", "strings"}) ||
                    !frameEvent(event, "name", f)) {
                    return false;
                }
            }
        } else if (!r.error().empty()) {
            return false;
        }
        if (!sound(v, f)) {
            return false;
        }
        if (const Value* actions = r.array(v, "actions")) {
            for (const Value& item : actions->GetArray()) {
                ActionData* action = nullptr;
                if (!readAction(item, action)) {
                    return false;
                }
                f.actions.push_back(action);
            }
        } else if (!r.error().empty()) {
            return false;
        }
        return true;
    }

    // 4.5: `event` (with `bone`, `data`), `sound`, `action` (an animation
    // to play) on the frame itself.
    bool action45Values(const Value& v, FrameData& f) {
        if (Reader::member(v, "event") && !frameEvent(v, "event", f)) {
            return false;
        }
        // Bone and data belong to an event, so without one they would be dropped; the frame is
        // refused so that they do not vanish unseen.
        if (!Reader::member(v, "event") && (Reader::member(v, "bone") || Reader::member(v, "data"))) {
            return r.fail("an action frame carries \"bone\" or \"data\" without \"event\"");
        }
        if (!sound(v, f)) {
            return false;
        }
        if (Reader::member(v, "action")) {
            Loose<ActionData> action(r);
            if (!action.get() || !r.string(v, "action", action->name, nullptr)) {
                return false;
            }
            action->type = ActionData::Type::Play;
            // Queued like the plays of readAction, as the animation named may come later in the
            // list.
            _playActions.emplace_back(_armature, action->name);
            f.actions.push_back(action.release());
        }
        return true;
    }

    // Each target at most once per kind of timeline.
    bool once(std::vector<std::string>& seen, const std::string& name, const char* what) {
        // The list is the caller's and lives for one "bone", "slot", "ffd" or "ik" list of one
        // animation, so the same target may appear again in the next animation.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            return r.fail("%s timeline of \"%s\" is listed twice", what, name.c_str());
        }
        seen.push_back(name);
        return true;
    }

    bool readBoneTimelines(const Value& value, AnimationData& a) {
        const Value* bones = r.array(value, "bone");
        if (!bones) {
            return r.error().empty();
        }
        std::vector<std::string> seen;
        for (const Value& timeline : bones->GetArray()) {
            std::string name;
            // The keys follow the layout, so a 4.5 list in a 5.x file is refused as unsupported
            // and not passed over.
            if (!(_legacy ? r.keys(timeline, "bone timeline", {"name", "frame", "scale", "offset"})
                          : r.keys(timeline, "bone timeline",
                                   {"name", "translateFrame", "rotateFrame", "scaleFrame", "scale", "offset"})) ||
                !r.string(timeline, "name", name, nullptr) || !timing(timeline, "bone") ||
                !once(seen, name, "bone")) {
                return false;
            }
            if (!_armature->getBone(name)) {
                return r.fail("animation \"%s\" names the unknown bone \"%s\"", a.name.c_str(), name.c_str());
            }
            if (_legacy) {
                const std::initializer_list<const char*> keys = {"duration",  "tweenEasing", "curve",
                                                                 "transform", "tweenRotate", "tweenScale"};
                // One 4.5 frame holds all three kinds, so the same "frame" list is read three
                // times, each pass keeping its own numbers. The three timelines therefore have
                // equal positions and easings.
                if (!readTimeline(timeline, "frame", TimelineType::BoneTranslate, name, keys,
                                  &SkeletonReader::translate45Values, a) ||
                    !readTimeline(timeline, "frame", TimelineType::BoneRotate, name, keys,
                                  &SkeletonReader::rotate45Values, a) ||
                    !readTimeline(timeline, "frame", TimelineType::BoneScale, name, keys,
                                  &SkeletonReader::scale45Values, a)) {
                    return false;
                }
                continue;
            }
            // The three lists are independent and optional: a bone may have a rotation timeline
            // alone, and its frames need not line up with the others.
            if (!readTimeline(timeline, "translateFrame", TimelineType::BoneTranslate, name,
                              {"duration", "tweenEasing", "curve", "x", "y"}, &SkeletonReader::translateValues, a) ||
                !readTimeline(timeline, "rotateFrame", TimelineType::BoneRotate, name,
                              {"duration", "tweenEasing", "curve", "rotate", "skew", "clockwise"},
                              &SkeletonReader::rotateValues, a) ||
                !readTimeline(timeline, "scaleFrame", TimelineType::BoneScale, name,
                              {"duration", "tweenEasing", "curve", "x", "y"}, &SkeletonReader::scaleValues, a)) {
                return false;
            }
        }
        return true;
    }

    bool readSlotTimelines(const Value& value, AnimationData& a) {
        const Value* slots = r.array(value, "slot");
        if (!slots) {
            return r.error().empty();
        }
        std::vector<std::string> seen;
        for (const Value& timeline : slots->GetArray()) {
            std::string name;
            if (!(_legacy ? r.keys(timeline, "slot timeline", {"name", "frame", "scale", "offset"})
                          : r.keys(timeline, "slot timeline", {"name", "displayFrame", "colorFrame", "scale", "offset"})) ||
                !r.string(timeline, "name", name, nullptr) || !timing(timeline, "slot") ||
                !once(seen, name, "slot")) {
                return false;
            }
            if (!_armature->getSlot(name)) {
                return r.fail("animation \"%s\" names the unknown slot \"%s\"", a.name.c_str(), name.c_str());
            }
            // A slot timeline does not say which skin it is for, so the longest list among the
            // skins sets the limit for the indices.
            _displayCount = 0;
            for (auto& skin : _armature->skins) {
                if (const auto* list = skin.second->getDisplays(name)) {
                    _displayCount = std::max<unsigned>(_displayCount, unsigned(list->size()));
                }
            }
            if (_legacy) {
                const std::initializer_list<const char*> keys = {"duration", "tweenEasing", "curve", "displayIndex",
                                                                 "color", "actions"};
                // Points at the name in the slot data, not at the local name: the queued plays
                // keep the pointer until the end of the read, when this loop's string is gone.
                _timelineSlot = &_armature->getSlot(name)->name;
                // The frames are read twice, once for the display and its plays, once for the
                // colour with its easing. Only the first pass reads the actions, so no play is
                // queued double.
                if (!readTimeline(timeline, "frame", TimelineType::SlotDisplay, name, keys,
                                  &SkeletonReader::display45Values, a) ||
                    !readTimeline(timeline, "frame", TimelineType::SlotColor, name, keys,
                                  &SkeletonReader::color45Values, a)) {
                    return false;
                }
                continue;
            }
            if (!readTimeline(timeline, "displayFrame", TimelineType::SlotDisplay, name, {"duration", "value"},
                              &SkeletonReader::displayValues, a) ||
                !readTimeline(timeline, "colorFrame", TimelineType::SlotColor, name,
                              {"duration", "tweenEasing", "curve", "value"}, &SkeletonReader::colorValues, a)) {
                return false;
            }
        }
        return true;
    }

    bool readDeformTimelines(const Value& value, AnimationData& a) {
        const Value* deforms = r.array(value, "ffd");
        if (!deforms) {
            return r.error().empty();
        }
        std::vector<std::string> seen;
        for (const Value& timeline : deforms->GetArray()) {
            std::string name, slot, skin;
            if (!r.keys(timeline, "deform timeline", {"name", "slot", "skin", "frame", "scale", "offset"}) ||
                !r.string(timeline, "name", name, nullptr) || !r.string(timeline, "slot", slot, nullptr) ||
                !r.string(timeline, "skin", skin, "default", true) || !timing(timeline, "deform")) {
                return false;
            }
            if (skin.empty()) {
                skin = "default";
            }
            // A mesh is known by skin, slot and name together; the line breaks keep the three
            // apart, so that "ab" with "c" differs from "a" with "bc".
            if (!once(seen, skin + "\n" + slot + "\n" + name, "deform")) {
                return false;
            }
            // Must be set before the frames are read, because deformValues takes the vertex count
            // and the weights from it.
            _deformMesh = _armature->getMesh(skin, slot, name);
            if (!_deformMesh) {
                return r.fail("deform timeline names the unknown mesh \"%s\"", name.c_str());
            }
            // Without a "frame" list readTimeline succeeds and adds nothing, and back() would then
            // be some other timeline. The comparison keeps the names below off it.
            const std::size_t before = a.timelines.size();
            if (!readTimeline(timeline, "frame", TimelineType::SlotDeform, slot,
                              {"duration", "tweenEasing", "curve", "offset", "vertices"}, &SkeletonReader::deformValues,
                              a)) {
                return false;
            }
            if (a.timelines.size() > before) {
                a.timelines.back()->display = name;
                a.timelines.back()->skin = skin;
            }
        }
        return true;
    }

    bool readConstraintTimelines(const Value& value, AnimationData& a) {
        const Value* list = r.array(value, "ik");
        if (!list) {
            return r.error().empty();
        }
        std::vector<std::string> seen;
        for (const Value& timeline : list->GetArray()) {
            std::string name;
            if (!r.keys(timeline, "IK timeline", {"name", "frame", "scale", "offset"}) ||
                !r.string(timeline, "name", name, nullptr) || !timing(timeline, "IK") || !once(seen, name, "IK")) {
                return false;
            }
            // The constraint must exist in this armature, since the timeline refers to it by name.
            if (!_armature->getConstraint(name)) {
                return r.fail("animation \"%s\" names the unknown IK constraint \"%s\"", a.name.c_str(), name.c_str());
            }
            if (!readTimeline(timeline, "frame", TimelineType::IKConstraint, name,
                              {"duration", "tweenEasing", "curve", "bendPositive", "weight"}, &SkeletonReader::ikValues,
                              a)) {
                return false;
            }
        }
        return true;
    }

    bool readAnimation(const Value& value, unsigned) {
        // Tested before the keys, so that a file in the other binary layout gets the text that
        // says so and not one about an unsupported key.
        if (r.binary() && value.IsObject()) {
            bool tool = Reader::member(value, "offset") != nullptr;
            for (const char* key : {"bone", "slot", "ffd", "ik", "frame"}) {
                const Value* list = Reader::member(value, key);
                tool = tool || (list && !list->IsArray());
            }
            if (tool) {
                return toolLayout(value, "animation");
            }
        }
        // The layouts differ in one key: "zOrder" is for 5.x only.
        if (!(_legacy ? r.keys(value, "animation",
                               {"name", "duration", "playTimes", "fadeInTime", "scale", "bone", "slot", "ffd", "ik",
                                "frame"})
                      : r.keys(value, "animation",
                               {"name", "duration", "playTimes", "fadeInTime", "scale", "bone", "slot", "ffd", "ik",
                                "zOrder", "frame"}))) {
            return false;
        }
        Loose<AnimationData> animation(r);
        if (!animation.get() || !r.string(value, "name", animation->name, nullptr) ||
            !r.integer(value, "duration", animation->frameCount, 0, 0, 1 << 24) ||
            !r.integer(value, "playTimes", animation->playTimes, 1, 0, 1 << 24) ||
            !r.number(value, "fadeInTime", animation->fadeInTime, 0.0f, 0) ||
            !r.number(value, "scale", animation->scale, 1.0f, 1e-6)) {
            return false;
        }
        // Seconds from frames: 48 frames at a rate of 24 last 2. The frame count is already in
        // place, as readTimeline measures the timelines below against it.
        animation->duration = float(animation->frameCount) / float(_armature->frameRate);
        AnimationData& a = *animation.get();
        if (!readBoneTimelines(value, a) || !readSlotTimelines(value, a) || !readDeformTimelines(value, a) ||
            !readConstraintTimelines(value, a)) {
            return false;
        }
        if (const Value* order = Reader::member(value, "zOrder")) {
            // Stays null when the object has no "frame" list, and null is then what the animation
            // is given.
            TimelineData* zOrder = nullptr;
            if (!r.keys(*order, "zOrder", {"frame", "scale", "offset"}) || !timing(*order, "z-order") ||
                !readTimeline(*order, "frame", TimelineType::ZOrder, "", {"duration", "zOrder"},
                              &SkeletonReader::zOrderValues, a, &zOrder)) {
                return false;
            }
            a.setZOrderTimeline(zOrder);
        }
        // Taken through into like the z-order, because the animation keeps this timeline apart
        // from its ordinary list.
        TimelineData* actions = nullptr;
        const bool read =
            _legacy ? readTimeline(value, "frame", TimelineType::Action, "",
                                   {"duration", "event", "sound", "action", "bone", "data"},
                                   &SkeletonReader::action45Values, a, &actions)
                    : readTimeline(value, "frame", TimelineType::Action, "", {"duration", "events", "sound", "actions"},
                                   &SkeletonReader::actionValues, a, &actions);
        if (!read) {
            return false;
        }
        a.setActionTimeline(actions);
        // Added last, when the timelines are attached; until then a refusal returns the animation
        // to the pool.
        if (_armature->getAnimation(a.name) || !_armature->addAnimation(animation.get())) {
            return r.fail("animation \"%s\" is listed twice", a.name.c_str());
        }
        animation.release();
        return true;
    }

    // True when a child armature that some skin shows in this slot has the animation. One skin is
    // enough, because the frame does not say which skin is worn. Empty places left by path
    // displays are passed over.
    bool childHasAnimation(const ArmatureData& armature, const std::string& slot, const std::string& animation) {
        for (const auto& skin : armature.skins) {
            const std::vector<DisplayData*>* displays = skin.second->getDisplays(slot);
            for (const DisplayData* display : displays ? *displays : std::vector<DisplayData*>()) {
                const ArmatureData* child =
                    display && display->type == DisplayType::Armature ? _data->getArmature(display->name) : nullptr;
                if (child && child->getAnimation(animation)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Child armatures must exist, and showing one may not lead back to itself.
    bool checkChildArmatures() {
        // Runs after the last armature, when the names queued along the way can be resolved. The
        // plays come first, then the existence of the children, and the search for loops last,
        // since it needs the resolved pointers.
        for (const auto& play : _playActions) {
            if (!play.first->getAnimation(play.second)) {
                return r.fail("action plays the unknown animation \"%s\"", play.second.c_str());
            }
        }
        for (const ChildPlay& play : _childPlays) {
            if (!childHasAnimation(*play.armature, *play.slot, play.animation)) {
                return r.fail("slot \"%s\" frame plays \"%s\", which no child armature of the slot has",
                              play.slot->c_str(), play.animation.c_str());
            }
        }
        // Each armature's children, each once.
        std::map<const ArmatureData*, std::vector<const ArmatureData*>> children;
        for (const auto& edge : _childArmatures) {
            const ArmatureData* child = _data->getArmature(*edge.second);
            if (!child) {
                return r.fail("child armature \"%s\" is not in the file", edge.second->c_str());
            }
            children[edge.first].push_back(child);
        }
        for (auto& entry : children) {
            // Sorted so that unique finds the repeats: a child shown by ten displays is then one
            // link, and the walk looks at it once.
            std::sort(entry.second.begin(), entry.second.end());
            entry.second.erase(std::unique(entry.second.begin(), entry.second.end()), entry.second.end());
        }
        // The first display (in file order) from whose child a walk comes
        // back to an armature it passed is refused, naming its armature.
        const std::map<const ArmatureData*, bool> loops = reachesLoop(children);
        // at finds an entry for each child, because reachesLoop starts a walk from the children it
        // has not met yet.
        for (const auto& edge : _childArmatures) {
            if (loops.at(_data->getArmature(*edge.second))) {
                return r.fail("child armature \"%s\" contains itself", edge.first->name.c_str());
            }
        }
        return true;
    }

    // Per armature, whether a walk from it through children reaches a loop:
    // one depth-first pass (a child still on the path closes a loop, and
    // an armature reaches one when a child does).
    static std::map<const ArmatureData*, bool> reachesLoop(
        const std::map<const ArmatureData*, std::vector<const ArmatureData*>>& children) {
        static const std::vector<const ArmatureData*> kNone;
        auto childrenOf = [&](const ArmatureData* a) -> const std::vector<const ArmatureData*>& {
            auto found = children.find(a);
            return found == children.end() ? kNone : found->second;
        };
        // No entry in state means not met yet, kOnPath means still being walked, kDone means its
        // answer in loops is final.
        enum State { kOnPath, kDone };
        std::map<const ArmatureData*, State> state;
        std::map<const ArmatureData*, bool> loops;
        // The path is kept in a vector and not in nested calls, so a long chain of armatures does
        // not deepen the call stack. The number beside an armature is its next child to look at.
        std::vector<std::pair<const ArmatureData*, std::size_t>> path;
        auto enter = [&](const ArmatureData* a) {
            state[a] = kOnPath;
            loops[a] = false;
            path.emplace_back(a, 0);
        };
        for (const auto& entry : children) {
            // Only armatures shown by another are started from. One that nobody shows cannot be
            // part of a loop, and the caller does not ask about it.
            for (const ArmatureData* start : entry.second) {
                if (state.count(start)) {
                    continue;
                }
                enter(start);
                while (!path.empty()) {
                    // Both names refer into the vector. enter may move its storage and pop_back
                    // ends the entry, so next is advanced before enter is called, and neither name
                    // is used after one of these calls.
                    auto& [armature, next] = path.back();
                    const auto& list = childrenOf(armature);
                    if (next < list.size()) {
                        const ArmatureData* child = list[next++];
                        auto seen = state.find(child);
                        if (seen == state.end()) {
                            enter(child);
                        } else {
                            // With A showing B and B showing A, the walk starts at B and enters A,
                            // whose child B is still on the path: A is marked, and B gets the mark
                            // when A is done.
                            loops[armature] = loops[armature] || seen->second == kOnPath || loops[child];
                        }
                        continue;
                    }
                    // Copied out, since the reference is gone after pop_back.
                    const ArmatureData* done = armature;
                    state[done] = kDone;
                    path.pop_back();
                    if (!path.empty()) {
                        // Hands the result up to the armature the walk came from, so whatever
                        // leads to a loop is marked, not just its members.
                        loops[path.back().first] = loops[path.back().first] || loops[done];
                    }
                }
            }
        }
        return loops;
    }

    // Shared with the caller, which reads the error text from it after a refusal, so it must
    // outlive this object.
    Reader& r;
    DragonBonesData* _data = nullptr;
    // The armature being read; a plain pointer, as the owner is the Loose in readArmature and
    // later the data.
    ArmatureData* _armature = nullptr;
    bool _legacy = false;  // the 4.5 layout
    // Weighted meshes: per (vertex, bone) pair the linear map of a deform
    // offset into the bone's bind space (4 values), and each pair's vertex.
    struct DeformMap {
        // Column by column, so pair p uses the values 4p to 4p + 3: the first two are what an x
        // offset adds, the last two what a y offset adds.
        std::vector<float> linear;
        // Ascending, with the pairs of one vertex side by side; weightedDeform searches it by
        // halving and relies on that order.
        std::vector<unsigned> vertex;
    };
    // Shared by the meshes that share their lists.
    std::map<const MeshDisplayData*, std::shared_ptr<const DeformMap>> _deformMaps;
    // The lists made from a range of the binary arrays, by what they are
    // made of: each range is read once for each use of it.
    using Range = std::pair<std::size_t, std::size_t>;  // start, count
    struct DeformKey {
        const DeformMap* weights;  // null for an unweighted mesh
        unsigned offset;
        Range range;
        // weights is compared by address, so two meshes have equal keys only when they hold the
        // same map.
        bool operator<(const DeformKey& o) const {
            return std::tie(weights, offset, range) < std::tie(o.weights, o.offset, o.range);
        }
    };
    struct ZOrderKey {
        const ArmatureData* armature;
        Range range;
        bool operator<(const ZOrderKey& o) const { return std::tie(armature, range) < std::tie(o.armature, o.range); }
    };
    // The maps are holders too, so a block lasts at least until the read is over and then as long
    // as a frame or box names it.
    std::map<Range, SharedList<float>> _curves;
    std::map<Range, SharedList<float>> _polygons;
    std::map<DeformKey, SharedList<float>> _deforms;
    std::map<ZOrderKey, SharedList<float>> _zOrders;
    template <class Key>
    static const SharedList<float>* find(const std::map<Key, SharedList<float>>& lists, const Key& key) {
        // Null means not read yet. The pointer leads into the map and is copied from at once by
        // the callers.
        auto found = lists.find(key);
        return found == lists.end() ? nullptr : &found->second;
    }
    // The first mesh read from each set of ranges of the binary arrays.
    std::map<MeshRanges, const MeshDisplayData*> _meshes;
    // Set for the slot or the mesh whose timeline is being read, and used by the frame readers,
    // which get only the frame.
    unsigned _displayCount = 0;
    MeshDisplayData* _deformMesh = nullptr;
    // (parent, child): the armature data and the name its display gives,
    // which lives as long as the read (a copy per display would cost a long
    // name at every use).
    std::vector<std::pair<const ArmatureData*, const std::string*>> _childArmatures;
    // Pairs of an armature and an animation it must have; filled while reading, looked at once at
    // the end.
    std::vector<std::pair<ArmatureData*, std::string>> _playActions;
    struct ChildPlay {
        ArmatureData* armature;
        const std::string* slot;  // the slot data's name
        std::string animation;
    };
    // The slot plays wait here until the child armatures can be looked up by name.
    std::vector<ChildPlay> _childPlays;
    const std::string* _timelineSlot = nullptr;  // the 4.5 slot timeline being read
};

}  // namespace

bool parseJsonObject(rapidjson::Document& doc, const char* raw, std::size_t length, std::string* error) {
    // Parsing needs no scale and no arrays, and with a null budget nothing is counted. error is
    // written only on failure.
    Reader r(1.0f, nullptr, nullptr);
    if (r.parseDocument(doc, raw, length)) {
        return true;
    }
    *error = r.error();
    return false;
}

DragonBonesData* buildDragonBonesData(const rapidjson::Value& root, const BinaryArrays* arrays, float scale,
                                      std::string* error, engine::LoadBudget* budget) {
    // A scale of 0 or below, or NaN, counts as 1. arrays is null for JSON and gives the
    // container's lists otherwise.
    Reader r(scale > 0.0f ? scale : 1.0f, arrays, budget);
    DragonBonesData* data = SkeletonReader(r).read(root);
    // Null without a recorded text still yields a message, so the caller never logs an empty
    // reason.
    if (!data) {
        *error = r.error().empty() ? "unknown fault" : r.error();
        return nullptr;
    }
    // Reader copes without a budget, but this line does not: the caller must pass one.
    data->fileBytes = budget->fileBytes();
    return data;
}

bool buildTextureAtlasData(const rapidjson::Value& root, TextureAtlasData& atlas, float scale, std::string* error,
                           engine::LoadBudget* budget) {
    // The reader's own scale is 1, as region sizes stay in image pixels. The caller's scale goes
    // to readAtlas, which only stores it.
    Reader r(1.0f, nullptr, budget);
    if (readAtlas(r, root, &atlas, scale)) {
        return true;
    }
    *error = r.error().empty() ? "unknown fault" : r.error();
    // Regions added before the fault are still in the atlas; the caller has to clear them.
    return false;
}

}  // namespace dragonBones
