/*
 * Turns a binary skeleton of the 3.8 line into the tree that its JSON form would give, by sending
 * rapidjson handler events while reading the bytes once from front to back. The sections must be
 * read in file order, because later ones name bones, slots, constraints, skins and events by their
 * index in tables that earlier ones filled. Bone timelines are the exception: they go straight
 * into timeline records and leave nothing in the tree. Strings are copied once into a block held
 * by EditorSkel, and the tree points into that block, so it must live as long as the tree is used.
 */
#include "engine/spine-runtime/EditorSkel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace spine_runtime {
namespace {

// A string of the file: null, or bytes kept with a terminator.
struct Text {
    // A null p is the file's null string and differs from an empty one, which has a non-null p and
    // size 0. Many optional members are written or left out on that difference.
    const char* p = nullptr;
    // Length without the terminator.
    unsigned size = 0;
};

// What a later event key needs from its event's definition. The audio flag decides whether the key
// carries two more numbers in the file.
struct EventInfo {
    Text name;
    bool audio = false;
};

// Decides only whether bytes are fit to be quoted in the refusal message: a leading digit, then
// letters, digits, dots or hyphens, at most 40 in all.
bool looksLikeVersion(std::string_view s) {
    if (s.empty() || s.size() > 40 || s[0] < '0' || s[0] > '9') {
        return false;
    }
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-')) {
            return false;
        }
    }
    return true;
}

// The character after the prefix must end the number, so "3.8", "3.8.99" and "3.8-beta" pass while
// "3.80" does not. A text shorter than three characters simply compares unequal.
bool is38(std::string_view s) { return s.substr(0, 3) == "3.8" && (s.size() == 3 || s[3] == '.' || s[3] == '-'); }

// Reads the file front to back and hands the tree to the document as its
// parse handler would. Faults are sticky: the first one is kept, reads after
// it give zeros and nulls, and each loop stops at its next item, so the
// containers written so far stay balanced until the read gives up.
class Decoder {
public:
    // All pointers are borrowed. `strings` must have room for length + 1 bytes, since stringsEnd_
    // is set from that size.
    Decoder(const unsigned char* bytes, size_t length, char* strings, float scale, MadeTimelines* made,
            engine::LoadBudget* budget)
        : begin_(bytes), at_(bytes), end_(bytes + length), strings_(strings), stringsEnd_(strings + length + 1),
          scale_(scale), made_(made), budget_(budget) {}

    // Its result is the generator's result for Populate, which takes the finished root value on
    // true and leaves the document's value alone on false. `error` is written only on failure.
    bool run(rapidjson::Document& out, std::string* error) {
        out_ = &out;
        bool ok = skeleton() && !failed_;
        if (!ok) {
            *error = error_;
        }
        return ok;
    }

private:
    // ---- where a fault is ----

    struct Level {
        // Borrowed, so a label must outlive its scope; the callers pass string literals.
        const char* label;
        // -1 until the scope reaches its first item, and then left out of the message.
        long index;
    };
    // Names one level of the place given in fault messages for as long as it lives. Levels past
    // kLevels are still counted in depth_, so that the destructor's decrement stays matched, but
    // they are not recorded.
    class Scope {
    public:
        Scope(Decoder* d, const char* label) : d_(d) {
            if (d_->depth_ < kLevels) {
                d_->levels_[d_->depth_] = {label, -1};
            }
            ++d_->depth_;
        }
        ~Scope() { --d_->depth_; }
        // Writes to the innermost level, whichever Scope it is called on. Call it only while no
        // later Scope is alive, as the loops do by letting inner ones end with each round.
        void at(long index) {
            if (d_->depth_ <= kLevels) {
                d_->levels_[d_->depth_ - 1].index = index;
            }
        }

    private:
        Decoder* d_;
    };

    // Returns false in every case, so checks can be written as `condition || fail(...)`. The place
    // is built from the live scopes, as in "animations[2].bones[0].timelines[1].frames[3]: number
    // not finite". The byte is where reading stands: past a value that was read and refused, but
    // at the start of one that was cut off.
    bool fail(const std::string& what) {
        if (failed_) {
            return false;
        }
        failed_ = true;
        std::string where;
        for (int i = 0; i < depth_ && i < kLevels; ++i) {
            where += (i ? "." : "") + std::string(levels_[i].label);
            if (levels_[i].index >= 0) {
                where += "[" + std::to_string(levels_[i].index) + "]";
            }
        }
        error_ = "binary skeleton: " + (where.empty() ? "" : where + ": ") + what + " (byte " + std::to_string(at_ - begin_) + ")";
        return false;
    }

    // ---- the file's types ----

    size_t left() const { return size_t(end_ - at_); }

    // False after any earlier fault as well, which is what makes faults sticky: the readers ask
    // here before they touch at_.
    bool need(size_t n) {
        if (failed_) {
            return false;
        }
        return left() >= n || fail("truncated");
    }
    // The 0 given after a fault is also a valid type byte, so a caller may go on into its first
    // case. That case then reads zeros and closes what it opens, and the tree is dropped in the
    // end.
    unsigned byte() { return need(1) ? *at_++ : 0; }
    bool boolean() {
        unsigned b = byte();
        // Any other value usually means that reading has lost its place, so it is refused here and
        // not taken as true.
        if (b > 1) {
            fail("boolean byte " + std::to_string(b) + " is not 0 or 1");
        }
        return b == 1;
    }
    uint32_t int32() {
        if (!need(4)) {
            return 0;
        }
        // Big-endian: bytes 00 00 01 02 give 258. The casts come before the shifts because a byte
        // promoted to int could overflow when shifted by 24.
        uint32_t v = uint32_t(at_[0]) << 24 | uint32_t(at_[1]) << 16 | uint32_t(at_[2]) << 8 | at_[3];
        at_ += 4;
        return v;
    }
    unsigned short16() {
        if (!need(2)) {
            return 0;
        }
        unsigned v = unsigned(at_[0]) << 8 | at_[1];
        at_ += 2;
        return v;
    }
    float rawFloat() {
        // The bytes are put in order as an integer first and then copied as bits, which needs no
        // alignment or pointer cast. The result may be NaN or infinite, so this is used directly
        // for values that are thrown away.
        uint32_t bits = int32();
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    // A number that goes to the data: finite, as JSON numbers are.
    float number() {
        // After an earlier fault rawFloat gives 0, which is finite, so the first message stands.
        float f = rawFloat();
        if (!std::isfinite(f)) {
            fail("number not finite");
            return 0;
        }
        return f;
    }
    uint32_t varint() {
        // Shortcut for values below 128, which take one byte. It must test failed_ itself because
        // it does not go through need().
        if (at_ != end_ && *at_ < 0x80 && !failed_) {
            return *at_++;
        }
        uint32_t v = 0;
        // Seven bits a byte, lowest group first: AC 02 gives 0x2c + (2 << 7) = 300. At most five
        // bytes are read, and of the fifth only the low four bits fit in the result.
        for (int shift = 0; shift < 35; shift += 7) {
            if (!need(1)) {
                return 0;
            }
            unsigned char b = *at_++;
            v |= uint32_t(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                break;
            }
        }
        return v;
    }
    int32_t signedVarint() {
        uint32_t v = varint();
        // Zigzag: the lowest bit is the sign, so 0, 1, 2, 3 give 0, -1, 1, -2.
        return int32_t((v >> 1) ^ (0u - (v & 1)));
    }
    // A count of items each taking at least `least` bytes.
    uint32_t count(size_t least) {
        uint32_t n = varint();
        // Bounds the count by what the remaining bytes could hold, so loops and reservations stay
        // in proportion to the file. With 100 bytes left and items of at least 35, a count of 3 is
        // refused. Dividing avoids the overflow that n * least could have; `least` must not be 0.
        if (!failed_ && n > left() / least) {
            fail("count " + std::to_string(n) + " exceeds the data");
            return 0;
        }
        return n;
    }
    // An index into a table of `size` entries; -1 on a fault.
    long index(size_t size, const char* of) {
        uint32_t i = varint();
        if (failed_) {
            return -1;
        }
        // The limit is the table's size at the time of the call, so an index can only name entries
        // that were read earlier.
        if (i >= size) {
            fail(std::string(of) + " index " + std::to_string(i) + " out of range (" + std::to_string(size) + ")");
            return -1;
        }
        return long(i);
    }
    Text string() {
        // The prefix is the length plus one: 0 is null, 1 is empty, and 6 announces five bytes.
        uint32_t n = varint();
        if (failed_ || n == 0) {
            return {};
        }
        if (n == 1) {
            // Points at a literal and takes no room in the block.
            return {"", 0};
        }
        size_t size = n - 1;
        if (size > left()) {
            fail("string of " + std::to_string(size) + " bytes exceeds the data");
            return {};
        }
        // Each string takes its bytes and at least one more in the file, so
        // the block (the file's length and one) always has room.
        if (size_t(stringsEnd_ - strings_) < size + 1) {
            fail("strings exceed their block");
            return {};
        }
        // The copy is needed because the file has no terminators, and it lets the tree refer to
        // the text without copying it again.
        char* copy = strings_;
        memcpy(copy, at_, size);
        copy[size] = 0;
        strings_ += size + 1;
        at_ += size;
        return {copy, unsigned(size)};
    }
    // 0 is null, k the table's entry k - 1.
    Text ref() {
        // A table entry can itself be null, so a non-zero k does not promise a non-null text.
        uint32_t k = varint();
        if (failed_ || k == 0) {
            return {};
        }
        if (k - 1 >= table_.size()) {
            fail("string reference " + std::to_string(k) + " past the table of " + std::to_string(table_.size()));
            return {};
        }
        return table_[k - 1];
    }
    // Turns a null text into a fault where the format needs a name; an empty one passes. The text
    // comes back unchanged, so after a fault p may still be null and the writers below must cope
    // with that.
    Text named(Text t, const char* what) {
        if (!failed_ && !t.p) {
            fail(std::string("no ") + what);
        }
        return t;
    }

    // ---- the tree ----

    // The containers open in the tree, each with its count of members or
    // elements so far; the decoder nests them at most a few deep.
    static constexpr int kOpen = 16;
    // Counts a value only when it stands in an array. In an object the keys are counted instead,
    // so a member is not counted twice.
    void element() {
        if (inArray_) {
            ++count_[depthOpen_];
        }
    }
    // The totals must be exact: rapidjson's EndObject and EndArray take that many entries off the
    // document's stack.
    void counted() { ++count_[depthOpen_]; }
    // N - 1 leaves out the literal's terminator. The `false` tells rapidjson not to copy, which
    // holds for literals because they live for the whole program.
    template <size_t N>
    void key(const char (&k)[N]) {
        out_->Key(k, N - 1, false);
        counted();
    }
    // A null text, as left by a fault, is written as an empty key so that the value that follows
    // still has one.
    void key(Text t) {
        out_->Key(t.p ? t.p : "", t.size, false);
        counted();
    }
    // element() must come first, while the parent is still current, so that the new container is
    // counted as the parent's element.
    void open(bool array) {
        element();
        ++depthOpen_;
        count_[depthOpen_] = 0;
        array_[depthOpen_] = inArray_ = array;
    }
    void close() {
        // Gives back the parent's kind. Entry 0 stands for the place outside the root and stays
        // false, so the root is counted nowhere.
        --depthOpen_;
        inArray_ = array_[depthOpen_];
    }
    void startObject() {
        open(false);
        out_->StartObject();
    }
    void endObject() {
        // The count has to be taken before close(), which makes the parent current.
        out_->EndObject(count_[depthOpen_]);
        close();
    }
    void startArray() {
        open(true);
        out_->StartArray();
    }
    void endArray() {
        out_->EndArray(count_[depthOpen_]);
        close();
    }
    void str(Text t) {
        element();
        if (t.p) {
            // The text is not copied, so it must come from the string block or a literal.
            out_->String(t.p, t.size, false);
        } else {
            out_->Null();
        }
    }
    template <size_t N>
    void str(const char (&s)[N]) {
        element();
        out_->String(s, N - 1, false);
    }
    void num(float f) {
        element();
        out_->Double(double(f));
    }
    void integer(int64_t i) {
        element();
        out_->Int64(i);
    }
    void flag(bool b) {
        element();
        out_->Bool(b);
    }
    // RRGGBBAA, or RRGGBB with digits 6.
    void hex(uint32_t v, int digits) {
        static const char kDigits[] = "0123456789abcdef";
        char text[8];
        // Writes from the highest digit down: with 6 digits the first shift is 20, so 0x00ff8040
        // gives "ff8040" and the top byte never shows.
        for (int i = 0; i < digits; ++i) {
            text[i] = kDigits[(v >> (4 * (digits - 1 - i))) & 15];
        }
        element();
        // Copied, unlike the other strings, because `text` is gone when this returns.
        out_->String(text, unsigned(digits), true);
    }
    template <size_t N>
    void field(const char (&k)[N], float value) {
        key(k);
        num(value);
    }
    template <size_t N>
    void flagField(const char (&k)[N], bool value) {
        key(k);
        flag(value);
    }
    // Reads and writes in one step, so it fits where the value is next in the file. Where tree
    // order and file order differ, read first and use field().
    template <size_t N>
    void numberField(const char (&k)[N]) {
        key(k);
        num(number());
    }
    template <size_t N>
    void colorField(const char (&k)[N]) {
        // The four bytes are read as one big-endian number, so the first byte in the file gives
        // the first two digits.
        key(k);
        hex(int32(), 8);
    }
    // A name from a table, or "" past a fault.
    static Text entry(const std::vector<Text>& table, long i) { return i < 0 ? Text{"", 0} : table[size_t(i)]; }

    // ---- sections ----

    // A file cut inside its header keeps its truncation fault unless it
    // shows a later export's version.
    bool refuseVersion(Text read) {
        // The text is judged only if it was read without a fault.
        std::string_view text = read.p && !failed_ ? std::string_view(read.p, read.size) : std::string_view();
        if (!looksLikeVersion(text)) {
            // Later exports start with 8 bytes of hash, then the version text.
            text = {};
            size_t length = size_t(end_ - begin_);
            // The byte after the 8 of hash is a one-byte length plus one: a 7 means six characters
            // at offsets 9 to 14, so the file needs at least 7 + 8 = 15 bytes.
            if (length > 9 && begin_[8] >= 2 && begin_[8] < 0x80 && size_t(begin_[8]) + 8 <= length) {
                std::string_view later(reinterpret_cast<const char*>(begin_ + 9), size_t(begin_[8]) - 1);
                text = looksLikeVersion(later) ? later : std::string_view();
            }
        }
        // Nothing looks like a version and a fault is already there, so that fault remains the
        // message.
        if (text.empty() && failed_) {
            return false;
        }
        // Set directly and not through fail(), which would keep an earlier fault's text and add a
        // place in the file.
        error_ = "Skeleton version not supported: " + (text.empty() ? std::string("no version text") : std::string(text));
        failed_ = true;
        return false;
    }

    // Nothing goes to the tree until the header and the string table have been read, so a refused
    // version sends no events at all.
    bool skeleton() {
        Text version;
        {
            Scope scope(this, "header");
            // Not kept, but it has to be read to reach the version.
            string();  // the hash
            version = string();
        }
        if (failed_ || !is38(std::string_view(version.p ? version.p : "", version.size))) {
            return refuseVersion(version);
        }
        float width, height;
        {
            Scope scope(this, "header");
            // These values are dropped, so they need not be finite. The commas here and on the
            // next line keep the reads in order.
            rawFloat(), rawFloat();  // x, y
            width = number(), height = number();
            // Kept for the whole decode: bones, meshes and several attachment types carry extra
            // fields when it is set, and missing one would shift every read after it.
            nonessential_ = boolean();
            if (nonessential_) {
                rawFloat(), string(), string();  // fps, images, audio
            }
        }
        {
            Scope strings(this, "strings");
            // A string takes at least its length prefix, so the reserve below is bounded by the
            // file's size.
            uint32_t n = count(1);
            table_.reserve(n);
            for (uint32_t i = 0; i < n && !failed_; ++i) {
                strings.at(long(i));
                table_.push_back(string());
            }
        }
        if (failed_) {
            return false;
        }
        startObject();
        key("skeleton");
        startObject();
        key("spine");
        str(version);
        field("width", width);
        field("height", height);
        endObject();
        // Each section returns false after a fault, and this then returns with the root object
        // still open. That does no harm because run() returns false too and the document takes
        // nothing from the unfinished tree.
        if (!bones() || !slots() || !constraints() || !skins() || !events() || !animations()) {
            return false;
        }
        endObject();
        // Leftover bytes mean that the sections did not add up to the file, even though each of
        // them read without a fault.
        return at_ == end_ || fail("bytes after the last animation");
    }

    bool bones() {
        // Name, 8 floats, mode and skin flag at least.
        objects("bones", 35, false, [&] {
            key("name");
            Text name = named(string(), "name");
            str(name);
            // The first bone is the root and has no parent field in the file. The others look
            // theirs up among the bones read so far, so parents always come before their children.
            if (!bones_.empty()) {
                key("parent");
                str(entry(bones_, index(bones_.size(), "parent")));
            }
            // Written in the builder's order of bone keys.
            float rotation = number(), x = number(), y = number(), scaleX = number(), scaleY = number(),
                  shearX = number(), shearY = number(), length = number();
            // The eight values above are read left to right, in file order, since each initializer
            // is complete before the next begins. Only the writing order differs.
            field("length", length);
            field("x", x);
            field("y", y);
            field("rotation", rotation);
            field("scaleX", scaleX);
            field("scaleY", scaleY);
            field("shearX", shearX);
            field("shearY", shearY);
            mode("transform", {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"});
            flagField("skin", boolean());
            if (nonessential_) {
                // Read only to step over it.
                int32();  // the editor's colour of the bone
            }
            // Added after the parent lookup, so a bone cannot name itself as its parent.
            bones_.push_back(name);
        });
        return !failed_;
    }

    bool slots() {
        // The least size: name 1, bone 1, two colours of 4 each, attachment 1, blend 1.
        objects("slots", 12, false, [&] {
            key("name");
            Text name = named(string(), "name");
            str(name);
            key("bone");
            str(entry(bones_, index(bones_.size(), "bone")));
            colorField("color");
            // All ones is none; otherwise 00RRGGBB.
            uint32_t dark = int32();
            if (dark != 0xffffffffu) {
                key("dark");
                hex(dark & 0xffffffu, 6);
            }
            Text attachment = ref();
            // No member is written for a slot without a setup attachment.
            if (attachment.p) {
                key("attachment");
                str(attachment);
            }
            mode("blend", {"normal", "additive", "multiply", "screen"});
            slots_.push_back(name);
        });
        return !failed_;
    }

    // Name, order, skin flag and bones, which the three kinds share.
    Text constraintStart() {
        key("name");
        Text name = named(string(), "name");
        str(name);
        key("order");
        integer(varint());
        flagField("skin", boolean());
        key("bones");
        startArray();
        // Also used for the one-byte minimum of each index; an empty list is written as an empty
        // array.
        uint32_t n = count(1);
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            str(entry(bones_, index(bones_.size(), "bone")));
        }
        endArray();
        // Handed back so that the caller can add it to the table of its own kind.
        return name;
    }

    template <size_t N>
    void mode(const char (&k)[N], std::initializer_list<const char*> names) {
        // The value is a position in `names`, so the order of a caller's list is part of the
        // format and must not be changed.
        uint32_t m = varint();
        if (m >= names.size()) {
            fail(std::string(k) + " " + std::to_string(m) + " unknown");
            // Keeps the lookup below in range after the fault; the name chosen is dropped with the
            // tree.
            m = 0;
        }
        const char* name = names.begin()[m];
        key(k);
        // Only the list is temporary. Its names are literals, so the tree can point at them.
        str(Text{name, unsigned(strlen(name))});
    }

    // A signed byte, 1 or -1: true for 1 (the JSON's bendPositive).
    bool bendPositive() {
        // The byte 0xff becomes -1 and gives false, 1 gives true. Any other value is a fault.
        int bend = int8_t(byte());
        if (bend != 1 && bend != -1) {
            fail("bend direction " + std::to_string(bend) + " is not 1 or -1");
        }
        return bend != -1;
    }

    // A counted list, written under `name` as a list of objects each filled
    // by `item`; with `skipEmpty` an empty list writes nothing (a timeline
    // needs frames).
    template <size_t N, typename Item>
    void objects(const char (&name)[N], size_t least, bool skipEmpty, Item item) {
        Scope scope(this, name);
        uint32_t n = count(least);
        if (skipEmpty && n == 0) {
            return;
        }
        key(name);
        startArray();
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            startObject();
            // `item` must write whole key and value pairs and close what it opens, also after a
            // fault, since endObject() follows at once.
            item();
            endObject();
        }
        endArray();
    }

    bool constraints() {
        objects("ik", 17, false, [&] {
            // Each kind has its own table, so skins and animations refer to a constraint by its
            // position within its kind and not by its "order" value.
            ik_.push_back(constraintStart());
            key("target");
            str(entry(bones_, index(bones_.size(), "target bone")));
            numberField("mix");
            numberField("softness");
            flagField("bendPositive", bendPositive());
            flagField("compress", boolean());
            flagField("stretch", boolean());
            flagField("uniform", boolean());
        });
        objects("transform", 45, false, [&] {
            transform_.push_back(constraintStart());
            key("target");
            str(entry(bones_, index(bones_.size(), "target bone")));
            flagField("local", boolean());
            flagField("relative", boolean());
            // This is the file's order as well as the tree's: each key takes the next float.
            for (const char* k : {"rotation", "x", "y", "scaleX", "scaleY", "shearY", "rotateMix", "translateMix",
                                  "scaleMix", "shearMix"}) {
                out_->Key(k, unsigned(strlen(k)), false);
                counted();
                num(number());
            }
        });
        objects("path", 28, false, [&] {
            path_.push_back(constraintStart());
            key("target");
            // The target here is a slot, whereas the other two kinds aim at a bone.
            str(entry(slots_, index(slots_.size(), "target slot")));
            mode("positionMode", {"fixed", "percent"});
            mode("spacingMode", {"length", "fixed", "percent"});
            mode("rotateMode", {"tangent", "chain", "chainScale"});
            numberField("rotation");
            numberField("position");
            numberField("spacing");
            numberField("rotateMix");
            numberField("translateMix");
        });
        return !failed_;
    }

    // ---- skins and attachments ----

    bool skins() {
        Scope scope(this, "skins");
        key("skins");
        startArray();
        uint32_t defaultSlots = count(2);
        // The default skin has no name in the file, only this slot count in front of the others.
        // With a count of 0 it gets no entry in the tree or in skins_, so skin index 0 then means
        // the first named skin.
        if (defaultSlots > 0) {
            scope.at(0);
            startObject();
            key("name");
            str("default");
            skins_.push_back({"default", 7});
            skinAttachments(defaultSlots);
            endObject();
        }
        uint32_t n = count(6);
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            // The table's size is the coming skin's index, which counts the default skin when
            // there is one.
            scope.at(long(skins_.size()));
            startObject();
            key("name");
            Text name = named(ref(), "skin name");
            str(name);
            skins_.push_back(name);
            // Parallel arrays: each list in the file holds indices into the table at the same
            // position, and the order is the file's.
            const char* const lists[] = {"bones", "ik", "transform", "path"};
            const std::vector<Text>* tables[] = {&bones_, &ik_, &transform_, &path_};
            for (int k = 0; k < 4; ++k) {
                out_->Key(lists[k], unsigned(strlen(lists[k])), false);
                counted();
                startArray();
                uint32_t m = count(1);
                for (uint32_t j = 0; j < m && !failed_; ++j) {
                    str(entry(*tables[k], index(tables[k]->size(), lists[k])));
                }
                endArray();
            }
            // A slot entry takes at least its index and its attachment count, hence 2.
            skinAttachments(count(2));
            endObject();
        }
        endArray();
        return !failed_;
    }

    // Writes slot name, then attachment key, then the attachment. The slot count comes as an
    // argument because skins() must know it before deciding whether the default skin exists.
    void skinAttachments(uint32_t slots) {
        key("attachments");
        startObject();
        Scope scope(this, "slots");
        for (uint32_t s = 0; s < slots && !failed_; ++s) {
            scope.at(long(s));
            key(entry(slots_, index(slots_.size(), "slot")));
            startObject();
            Scope attachments(this, "attachments");
            // Key, name and type byte take at least one byte each.
            uint32_t n = count(3);
            for (uint32_t i = 0; i < n && !failed_; ++i) {
                attachments.at(long(i));
                key(named(ref(), "attachment key"));
                attachment();
            }
            endObject();
        }
        endObject();
    }

    void attachment() {
        startObject();
        Text name = ref();
        // Without a name of its own the attachment is known in the tree only by its key.
        if (name.p) {
            key("name");
            str(name);
        }
        unsigned type = byte();
        switch (type) {
        case 0: {
            key("type");
            str("region");
            pathField();
            for (const char* k : {"rotation", "x", "y", "scaleX", "scaleY", "width", "height"}) {
                out_->Key(k, unsigned(strlen(k)), false);
                counted();
                num(number());
            }
            colorField("color");
            break;
        }
        case 1:
            key("type");
            str("boundingbox");
            // The argument runs first, so "vertexCount" is written before "vertices" and its count
            // is read before the weighted flag.
            vertices(vertexCount());
            optionalColor();
            break;
        case 2: {
            key("type");
            str("mesh");
            pathField();
            colorField("color");
            // Counts pairs of floats, 8 bytes each: 4 vertices give 8 numbers here. The same n
            // sizes the vertices below, as the file does not repeat it.
            uint32_t n = count(8);
            key("uvs");
            startArray();
            for (uint32_t i = 0; i < n * 2 && !failed_; ++i) {
                num(number());
            }
            endArray();
            key("triangles");
            startArray();
            uint32_t triangles = count(2);
            for (uint32_t i = 0; i < triangles && !failed_; ++i) {
                integer(short16());
            }
            endArray();
            vertices(n);
            key("hull");
            integer(varint());
            if (nonessential_) {
                // The edges are stepped over and do not reach the tree; only the size after them
                // does.
                uint32_t edges = count(2);
                for (uint32_t i = 0; i < edges && !failed_; ++i) {
                    short16();
                }
                numberField("width");
                numberField("height");
            }
            break;
        }
        case 3: {
            key("type");
            str("linkedmesh");
            pathField();
            colorField("color");
            Text skin = ref();
            // A null skin writes no member, while the parent mesh's name is required.
            if (skin.p) {
                key("skin");
                str(skin);
            }
            key("parent");
            str(named(ref(), "parent mesh"));
            flagField("deform", boolean());
            if (nonessential_) {
                numberField("width");
                numberField("height");
            }
            break;
        }
        case 4: {
            key("type");
            str("path");
            flagField("closed", boolean());
            flagField("constantSpeed", boolean());
            uint32_t n = vertexCount();
            vertices(n);
            key("lengths");
            startArray();
            // One length for every three vertices, so 12 vertices have 4. The bound is checked
            // here because n was only held to one byte a vertex.
            if (!failed_ && n / 3 > left() / 4) {
                fail("lengths exceed the data");
            }
            for (uint32_t i = 0; i < n / 3 && !failed_; ++i) {
                num(number());
            }
            endArray();
            optionalColor();
            break;
        }
        case 5:
            key("type");
            str("point");
            numberField("rotation");
            numberField("x");
            numberField("y");
            optionalColor();
            break;
        case 6:
            key("type");
            str("clipping");
            key("end");
            // Index of a slot, written as its name.
            str(entry(slots_, index(slots_.size(), "end slot")));
            vertices(vertexCount());
            optionalColor();
            break;
        // An unknown type cannot be skipped, because its size in the file is not known.
        default: fail("attachment type " + std::to_string(type) + " unknown"); break;
        }
        endObject();
    }

    void pathField() {
        Text path = ref();
        if (path.p) {
            key("path");
            str(path);
        }
    }
    void optionalColor() {
        if (nonessential_) {
            colorField("color");
        }
    }
    uint32_t vertexCount() {
        // A loose bound, as the layout is not known yet; vertices() tightens it once the weighted
        // flag is read.
        uint32_t n = count(1);
        key("vertexCount");
        integer(n);
        return n;
    }

    // n vertices: 2 n positions, or per vertex its bones and weights, in
    // the JSON's flat list.
    void vertices(uint32_t n) {
        bool weighted = boolean();
        key("vertices");
        startArray();
        if (!weighted) {
            // Two floats take 8 bytes.
            if (!failed_ && n > left() / 8) {
                fail("vertices exceed the data");
            }
            for (uint32_t i = 0; i < n * 2 && !failed_; ++i) {
                num(number());
            }
        } else {
            if (!failed_ && n > left()) {
                fail("vertices exceed the data");
            }
            for (uint32_t v = 0; v < n && !failed_; ++v) {
                uint32_t bones = varint();
                // Each bone of a vertex takes an index of at least 1 byte and three floats, 13
                // bytes in all.
                if (!failed_ && (bones < 1 || bones > 64)) {
                    fail("vertex " + std::to_string(v) + " has " + std::to_string(bones) + " bones");
                } else if (!failed_ && bones > left() / 13) {
                    fail("vertex " + std::to_string(v) + "'s weights exceed the data");
                }
                // The count leads each vertex in the flat list. A vertex with 2 bones gives 1 + 2
                // * 4 = 9 numbers, so a reader has to walk the list to find where vertices start.
                integer(bones);
                for (uint32_t b = 0; b < bones && !failed_; ++b) {
                    integer(index(bones_.size(), "vertex bone"));
                    num(number());
                    num(number());
                    num(number());
                }
            }
        }
        endArray();
    }

    // ---- events ----

    bool events() {
        // The tree holds events as an object keyed by name, but event keys refer to them by
        // position, so events_ keeps the file's order.
        Scope scope(this, "events");
        uint32_t n = count(8);
        key("events");
        startObject();
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            Text name = named(ref(), "name");
            key(name);
            startObject();
            key("int");
            integer(signedVarint());
            numberField("float");
            // The local name hides the reader of the same name, hence `this->`.
            Text string = this->string();
            if (string.p) {
                key("string");
                str(string);
            }
            Text audio = this->string();
            // Volume and balance are in the file only when there is an audio path. The flag stored
            // below applies the same rule to the event's keys.
            if (audio.p) {
                key("audio");
                str(audio);
                numberField("volume");
                numberField("balance");
            }
            endObject();
            events_.push_back({name, audio.p != nullptr});
        }
        endObject();
        return !failed_;
    }

    // ---- animations ----

    // After every frame but the last: linear (nothing), stepped, or bezier.
    // Frames read their values first and write them after the curve, in the
    // builder's order of frame keys.
    void curve(bool last) {
        // The file has no curve byte after the last frame; reading one would swallow the first
        // byte of what follows.
        if (last) {
            return;
        }
        unsigned type = byte();
        if (type == 1) {
            key("curve");
            str("stepped");
        } else if (type == 2) {
            // "curve" holds the first of the four bezier numbers, and so is a number here but a
            // string for stepped.
            numberField("curve");
            numberField("c2");
            numberField("c3");
            numberField("c4");
        } else if (type != 0) {
            fail("curve type " + std::to_string(type) + " unknown");
        }
    }

    // Frames of a timeline: each an object from `frame`, which reads one.
    template <typename Frame>
    void frames(size_t least, Frame frame) {
        // Writes only the array, so the caller must have written its key. `least` is the size of a
        // frame without a curve, as the last one has none.
        Scope scope(this, "frames");
        uint32_t n = count(least);
        startArray();
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            startObject();
            numberField("time");
            // The callback is told whether this is the last frame, which it passes to curve().
            frame(i + 1 == n);
            endObject();
        }
        endArray();
    }

    bool animations() {
        Scope scope(this, "animations");
        // A name and the counts of eight groups, one byte each at least.
        uint32_t n = count(9);
        key("animations");
        startObject();
        // 0 means not keyed yet. Stamps start at 1 and differ for each animation, so the table
        // need not be cleared between them.
        boneSeen_.assign(bones_.size(), 0);
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            key(named(string(), "name"));
            startObject();
            // The groups follow one another in a fixed order in the file, so these calls must stay
            // in this order.
            keyed("slots", slots_, "slot", [&] { typed([&](unsigned type) { slotTimeline(type); }); });
            // Sits between the slot and IK groups in the file although it writes nothing to the
            // tree.
            boneTimelines(i + 1);
            keyed("ik", ik_, "IK constraint", [&] {
                frames(15, [&](bool last) {
                    float mix = number(), softness = number();
                    // Read before curve(), because the curve byte follows the frame's values in
                    // the file.
                    bool bend = bendPositive(), compress = boolean(), stretch = boolean();
                    curve(last);
                    field("mix", mix);
                    field("softness", softness);
                    flagField("bendPositive", bend);
                    flagField("compress", compress);
                    flagField("stretch", stretch);
                });
            });
            keyed("transform", transform_, "transform constraint", [&] {
                frames(20, [&](bool last) {
                    float rotate = number(), translate = number(), scale = number(), shear = number();
                    curve(last);
                    field("rotateMix", rotate);
                    field("translateMix", translate);
                    field("scaleMix", scale);
                    field("shearMix", shear);
                });
            });
            keyed("paths", path_, "path constraint", [&] { typed([&](unsigned type) { pathTimeline(type); }); });
            keyed("deform", skins_, "skin", [&] {
                startObject();
                // Three levels deep: skin, slot, attachment name. The slots are written directly
                // as members of the skin's object, which is why this uses keyedEntries() and not
                // keyed().
                keyedEntries("slots", slots_, "slot", [&] {
                    startObject();
                    Scope timelines(this, "timelines");
                    uint32_t count = this->count(2);
                    for (uint32_t t = 0; t < count && !failed_; ++t) {
                        timelines.at(long(t));
                        key(named(ref(), "attachment name"));
                        deformFrames();
                    }
                    endObject();
                });
                endObject();
            });
            objects("drawOrder", 5, true, [&] { drawOrderKey(); });
            objects("events", 8, true, [&] { eventKey(); });
            endObject();
        }
        endObject();
        return !failed_;
    }

    // A group of an animation: a count of entries, each a table index whose
    // name keys what `entry` writes, the whole under `name`.
    template <size_t N, typename Entry>
    void keyed(const char (&name)[N], const std::vector<Text>& table, const char* what, Entry write) {
        // An empty group still gives an empty object, unlike the draw order and event lists, which
        // are then left out.
        key(name);
        startObject();
        keyedEntries(name, table, what, write);
        endObject();
    }
    template <typename Entry>
    void keyedEntries(const char* label, const std::vector<Text>& table, const char* what, Entry write) {
        Scope scope(this, label);
        // An entry has its index and at least one byte of content.
        uint32_t n = count(2);
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            key(entry(table, index(table.size(), what)));
            write();
        }
    }
    // An object of timelines, each given by its type byte.
    template <typename Timeline>
    void typed(Timeline timeline) {
        startObject();
        Scope scope(this, "timelines");
        uint32_t n = count(2);
        for (uint32_t t = 0; t < n && !failed_; ++t) {
            scope.at(long(t));
            // The callback must write exactly one key with its value, since it fills the object
            // opened above.
            timeline(byte());
        }
        endObject();
    }

    void slotTimeline(unsigned type) {
        if (type == 0) {
            key("attachment");
            // Attachment frames have no curve byte at all, so the flag for the last frame is
            // ignored. A null reference is written as null.
            frames(5, [&](bool) {
                key("name");
                str(ref());
            });
        } else if (type == 1) {
            key("color");
            frames(8, [&](bool last) {
                uint32_t color = int32();
                curve(last);
                key("color");
                hex(color, 8);
            });
        } else if (type == 2) {
            key("twoColor");
            frames(12, [&](bool last) {
                uint32_t light = int32(), dark = int32();
                curve(last);
                key("light");
                hex(light, 8);
                key("dark");
                // Only the top byte is dropped. All ones has no special meaning here, unlike in
                // slots(), and gives "ffffff".
                hex(dark & 0xffffffu, 6);
            });
        } else {
            fail("slot timeline type " + std::to_string(type) + " unknown");
        }
    }

    // The bone timelines of animation `stamp` - 1, made straight into their
    // records with the builder's checks (the tree holds no "bones"): a bone
    // and a timeline kind of it once each, frames at least one, times in
    // order, translations times the scale.
    void boneTimelines(uint32_t stamp) {
        // Done before anything is read, so there is one entry per animation, in the tree's order,
        // even when it keys no bones. The reference stays valid because nothing else is added to
        // the list during this call.
        made_->animations.emplace_back();
        MadeTimelines::Animation& made = made_->animations.back();
        Scope scope(this, "bones");
        uint32_t n = count(2);
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            long bone = index(bones_.size(), "bone");
            if (bone < 0) {
                // Returning early is fine in this function because it has no container open in the
                // tree.
                return;
            }
            if (boneSeen_[size_t(bone)] == stamp) {
                fail("bone \"" + std::string(entry(bones_, bone).p) + "\" keyed twice");
                return;
            }
            boneSeen_[size_t(bone)] = stamp;
            Scope timelines(this, "timelines");
            uint32_t count = this->count(2);
            // One bit per kind already seen: rotate and scale together give 1 + 4 = 5.
            unsigned kinds = 0;
            for (uint32_t t = 0; t < count && !failed_; ++t) {
                timelines.at(long(t));
                unsigned type = byte();
                // The range test comes before the shift, so the shift is at most 3. After an
                // earlier fault fail() changes nothing.
                if (failed_ || type > 3 || (kinds & (1u << type))) {
                    fail("bone timeline type " + std::to_string(type) + (type > 3 ? " unknown" : " given twice"));
                    return;
                }
                kinds |= 1u << type;
                boneFrames(&made, bone, type);
            }
        }
    }

    void boneFrames(MadeTimelines::Animation* made, long bone, unsigned type) {
        // Indexed by the file's type byte.
        static const spTimelineType kTypes[] = {SP_TIMELINE_ROTATE, SP_TIMELINE_TRANSLATE, SP_TIMELINE_SCALE,
                                                SP_TIMELINE_SHEAR};
        const bool rotate = type == 0;
        Scope scope(this, "frames");
        // The least size of a frame: time and one value for rotate, time and two values for the
        // others.
        uint32_t n = count(rotate ? 8 : 12);
        if (failed_) {
            return;
        }
        // Must come before the casts of n to int below.
        if (n == 0 || n > uint32_t(kMaxItems)) {
            fail(n ? "list too long" : "a timeline needs a frame");
            return;
        }
        const int stride = rotate ? 2 : 3;
        // The record and its place in the animation's list.
        if (!budget_->take(timelineRecordBytes(int(n), stride) + 2 * sizeof(spTimeline*))) {
            // The whole load's refusal, not a fault at a place in the file.
            error_ = budget_->refusal();
            failed_ = true;
            return;
        }
        spTimeline* timeline = newTimelineRecord(kTypes[type], int(n), stride);
        timeline->targetIndex = int(bone);
        // Listed before its frames are read, so a fault further down leaves the record reachable,
        // though only partly filled.
        made->timelines.push_back(timeline);
        // Type 1 is translate, the only kind whose values are lengths; angles and factors are not
        // scaled.
        const float valueScale = type == 1 ? scale_ : 1;
        for (uint32_t i = 0; i < n && !failed_; ++i) {
            scope.at(long(i));
            // Frames lie end to end: with a stride of 3, frame 2 starts at float 6.
            float* frame = timeline->frames + size_t(i) * stride;
            float time = number();
            frame[1] = number() * valueScale;
            if (!rotate) {
                frame[2] = number() * valueScale;
            }
            // Checked against the earlier frames in the record before this time is stored.
            if (const char* fault = frameTimeFault(timeline, int(i), time)) {
                fail(fault);
                return;
            }
            frame[0] = time;
            // Ends as the latest time of the animation's bone keys; the decoder does not count the
            // other groups' times here.
            made->duration = std::max(made->duration, time);
            if (i + 1 < n) {
                // Five floats per frame, so frame 3 has its curve at float 15. The last frame has
                // none in the file and is not touched.
                madeCurve(timeline->curves + size_t(i) * 5);
            }
        }
    }

    // A frame's curve into its record: linear (nothing), stepped, or bezier.
    void madeCurve(float* curve) {
        // For linear nothing is written, so the curve keeps the state newTimelineRecord() gave it.
        unsigned type = byte();
        if (type == 1) {
            curve[0] = SP_CURVE_STEPPED;
        } else if (type == 2) {
            curve[0] = SP_CURVE_BEZIER;
            for (int k = 1; k <= 4; ++k) {
                curve[k] = number();
            }
            // Looked at only when all four numbers are in place. If one of them already failed to
            // read, that first fault is the one reported.
            if (const char* fault = curveFault(curve)) {
                fail(std::string("curve: ") + fault);
            }
        } else if (type != 0) {
            fail("curve type " + std::to_string(type) + " unknown");
        }
    }

    void pathTimeline(unsigned type) {
        if (type == 0 || type == 1) {
            // Both types have the same layout and differ only in their key. key() takes literals
            // as arrays of known length, so a conditional expression between the two would not fit
            // it.
            if (type == 0) {
                key("position");
            } else {
                key("spacing");
            }
            frames(8, [&](bool last) {
                float value = number();
                curve(last);
                if (type == 0) {
                    field("position", value);
                } else {
                    field("spacing", value);
                }
            });
        } else if (type == 2) {
            key("mix");
            frames(12, [&](bool last) {
                float rotate = number(), translate = number();
                curve(last);
                field("rotateMix", rotate);
                field("translateMix", translate);
            });
        } else {
            fail("path timeline type " + std::to_string(type) + " unknown");
        }
    }

    void deformFrames() {
        frames(5, [&](bool last) {
            uint32_t length = varint();
            // 0 stands for no change from the setup shape as far as the file goes, so neither an
            // offset nor vertices follow it.
            if (length > 0) {
                key("offset");
                integer(varint());
                // Counts single floats and not vertices: with 40 bytes left, at most 10 pass.
                if (!failed_ && length > left() / 4) {
                    fail("deform of " + std::to_string(length) + " values exceeds the data");
                }
                key("vertices");
                startArray();
                for (uint32_t k = 0; k < length && !failed_; ++k) {
                    num(number());
                }
                endArray();
            }
            // The values were written as they were read, so in these frames the curve comes after
            // them in the tree.
            curve(last);
        });
    }

    void drawOrderKey() {
        numberField("time");
        uint32_t offsets = count(2);
        // No offsets: the setup order, as a JSON key without them.
        if (offsets == 0) {
            return;
        }
        key("offsets");
        startArray();
        for (uint32_t k = 0; k < offsets && !failed_; ++k) {
            startObject();
            key("slot");
            str(entry(slots_, index(slots_.size(), "slot")));
            key("offset");
            // A plain varint reinterpreted as signed, not zigzag: FF FF FF FF 0F is 0xffffffff and
            // gives -1. Using signedVarint() here would give other offsets.
            integer(int32_t(varint()));
            endObject();
        }
        endArray();
    }

    void eventKey() {
        numberField("time");
        // By position in the file's event list, which also finds the audio flag tested at the end.
        long e = index(events_.size(), "event");
        key("name");
        str(e < 0 ? Text{"", 0} : events_[size_t(e)].name);
        key("int");
        integer(signedVarint());
        numberField("float");
        // The byte tells whether the key has a string of its own. Without one no "string" member
        // is written.
        if (boolean()) {
            Text string = this->string();
            if (string.p) {
                key("string");
                str(string);
            }
        }
        // The rule comes from the event's definition, since the key itself does not say whether
        // these two numbers follow.
        if (e >= 0 && events_[size_t(e)].audio) {
            numberField("volume");
            numberField("balance");
        }
    }

    static constexpr int kLevels = 8;

    const unsigned char* begin_;
    // Stays between begin_ and end_ and moves forward only after the bytes have been checked.
    const unsigned char* at_;
    const unsigned char* end_;
    // The next free byte of the string block.
    char* strings_;
    char* const stringsEnd_;
    rapidjson::Document* out_ = nullptr;
    bool failed_ = false;
    std::string error_;
    Level levels_[kLevels];
    // Counts the Scopes alive, for fault messages. It is separate from depthOpen_, which counts
    // open containers.
    int depth_ = 0;
    // Used from index 1, the root. The deepest path, the vertices of a deform frame, has nine
    // containers open.
    unsigned count_[kOpen] = {};
    bool array_[kOpen] = {};
    int depthOpen_ = 0;
    bool inArray_ = false;
    bool nonessential_ = false;
    // Names in file order, filled by the sections as they are read. Copying a Text copies only the
    // pointer into the string block.
    std::vector<Text> table_, bones_, slots_, ik_, transform_, path_, skins_;
    std::vector<EventInfo> events_;
    const float scale_;
    MadeTimelines* const made_;
    engine::LoadBudget* const budget_;
    // Per bone, the stamp of the last animation that keyed it.
    std::vector<uint32_t> boneSeen_;
};

} // namespace

bool EditorSkel::decode(const unsigned char* bytes, size_t length, float scale, rapidjson::Document* document,
                        std::string* error, engine::LoadBudget* budget) {
    // Frees the block of an earlier decode, and with it the strings that an earlier document still
    // points at.
    strings_.reset(new char[length + 1]);
    Decoder decoder(bytes, length, strings_.get(), scale, &timelines_, budget);
    bool ok = false;
    // Populate returns the document and not the generator's result, so the result is kept in `ok`
    // on the way through.
    auto generate = [&](rapidjson::Document& handler) { return ok = decoder.run(handler, error); };
    document->Populate(generate);
    return ok;
}

} // namespace spine_runtime
