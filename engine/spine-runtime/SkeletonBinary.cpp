/*
 * Turns the bytes of a binary skeleton into skeleton data in two steps: the bytes are decoded to a
 * rapidjson document, then the builder makes the records from that document. Two encodings are
 * taken, told apart by the first four bytes: the tagged tree, decoded here, and the editor's
 * export, decoded by EditorSkel, whose ready-made timelines go to the builder beside the document.
 * The calls for memory and for files meet in readSkeleton, which clears the reader's error and
 * byte count before decoding and sets both from the outcome.
 */
#include "engine/spine-runtime/AttachmentLoader.h"
#include "engine/spine-runtime/EditorSkel.h"
#include "engine/spine-runtime/Extension.h"
#include "engine/spine-runtime/ReaderCommon.h"
#include "engine/spine-runtime/SkeletonBuilder.h"
#include "engine/spine-runtime/SkeletonReader.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kVersion = 1;

// Decodes the tagged tree of FORMAT.md into a JSON document, checking every
// count against the bytes left.
class Decoder {
public:
    Decoder(const unsigned char* bytes, size_t length, rapidjson::Document* document)
        : at_(bytes), end_(bytes + length), document_(document) {}

    // The layout is the magic, a version, a string table (a count, then a length and bytes per
    // string) and one root value that must end at the last byte. The smallest accepted input is 17
    // bytes: 4 of magic, 4 of version, 4 for an empty table, a tag of 7 and a pair count of 0.
    bool decode(std::string* error) {
        if (size_t(end_ - at_) < 8 || memcmp(at_, "SPKB", 4) != 0) {
            *error = "not a binary skeleton (magic)";
            return false;
        }
        at_ += 4;
        uint32_t version = 0, count = 0;
        if (!u32(&version) || version != kVersion) {
            *error = "binary skeleton version not supported";
            return false;
        }
        // A table entry takes at least the 4 bytes of its length, so 40 bytes left can hold 10
        // strings at most. Refusing a larger count here keeps the reserve below from asking for
        // memory the input cannot justify.
        if (!u32(&count) || count > left() / 4) {
            *error = "binary skeleton: string table count exceeds the data";
            return false;
        }
        strings_.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t size = 0;
            if (!u32(&size) || size > left()) {
                *error = "binary skeleton: string exceeds the data";
                return false;
            }
            strings_.emplace_back(reinterpret_cast<const char*>(at_), size);
            at_ += size;
        }
        // The values go to the document as the JSON parser gives them, so
        // each object and list is made once at its final size.
        bool decoded = false;
        // Populate returns the document and not the generator's result, so the lambda keeps the
        // outcome in decoded.
        auto generate = [&](rapidjson::Document& handler) { return decoded = value(handler, 0, error); };
        document_->Populate(generate);
        if (!decoded) {
            return false;
        }
        if (!document_->IsObject()) {
            *error = "binary skeleton: the root is not an object";
            return false;
        }
        if (at_ != end_) {
            *error = "binary skeleton: bytes after the root";
            return false;
        }
        return true;
    }

private:
    size_t left() const { return size_t(end_ - at_); }

    // The number is put together low byte first, so neither the host's byte order nor the
    // alignment of at_ matters. On short data nothing is consumed.
    bool u32(uint32_t* out) {
        if (left() < 4) {
            return false;
        }
        *out = uint32_t(at_[0]) | uint32_t(at_[1]) << 8 | uint32_t(at_[2]) << 16 | uint32_t(at_[3]) << 24;
        at_ += 4;
        return true;
    }

    bool string(std::string_view* out, std::string* error) {
        uint32_t index = 0;
        if (!u32(&index)) {
            *error = "binary skeleton: truncated string index";
            return false;
        }
        if (index >= strings_.size()) {
            *error = "binary skeleton: string index out of range";
            return false;
        }
        *out = strings_[index];
        return true;
    }

    // Reads one tag byte and its payload, calling itself for the elements of lists and objects.
    // The handler calls return true, so their result can be returned directly; a number cut short
    // breaks out to the shared fault at the end.
    bool value(rapidjson::Document& out, int depth, std::string* error) {
        if (left() < 1) {
            *error = "binary skeleton: truncated value";
            return false;
        }
        unsigned char tag = *at_++;
        uint32_t bits = 0, count = 0;
        switch (tag) {
        case 0: return out.Null();
        case 1: return out.Bool(false);
        case 2: return out.Bool(true);
        case 3:
            if (!u32(&bits)) {
                break;
            }
            return out.Int(int32_t(bits));
        case 4: {
            if (!u32(&bits)) {
                break;
            }
            float f;
            memcpy(&f, &bits, 4);
            if (!std::isfinite(f)) {
                *error = "binary skeleton: number not finite";
                return false;
            }
            return out.Double(double(f));
        }
        case 5: {
            std::string_view s;
            if (!string(&s, error)) {
                return false;
            }
            // The last argument makes the document copy the text. The table's views have no
            // terminating zero, and the builder reads these texts as C strings.
            return out.String(s.data(), rapidjson::SizeType(s.size()), true);
        }
        case 6:
        case 7: {
            // The root has depth 0, so at most kMaxDepth containers can nest, which bounds the
            // recursion on hostile or damaged counts of levels.
            if (depth >= spine_runtime::kMaxDepth) {
                *error = "binary skeleton nested too deeply";
                return false;
            }
            // Each element takes at least one byte, each pair five.
            if (!u32(&count) || count > (tag == 6 ? left() : left() / 5)) {
                *error = "binary skeleton: count exceeds the data";
                return false;
            }
            if (tag == 6) {
                out.StartArray();
                for (uint32_t i = 0; i < count; ++i) {
                    if (!value(out, depth + 1, error)) {
                        return false;
                    }
                }
                // The handler takes the count because it gathers that many finished values from
                // its stack into the list.
                return out.EndArray(count);
            }
            out.StartObject();
            for (uint32_t i = 0; i < count; ++i) {
                std::string_view key;
                if (!string(&key, error)) {
                    return false;
                }
                out.Key(key.data(), rapidjson::SizeType(key.size()), true);
                if (!value(out, depth + 1, error)) {
                    return false;
                }
            }
            return out.EndObject(count);
        }
        default: *error = "binary skeleton: unknown value tag " + std::to_string(tag); return false;
        }
        *error = "binary skeleton: truncated number";
        return false;
    }

    const unsigned char* at_;
    const unsigned char* end_;
    rapidjson::Document* document_;
    std::vector<std::string_view> strings_;
};

using spine_reader::setError;

// `what` names the load in a refusal by its budget.
spSkeletonData* readSkeleton(spSkeletonBinary* self, const unsigned char* bytes, int length, const std::string& what) {
    setError(&self->error, "");
    self->madeBytes = 0;
    if (!bytes || length < 0) {
        setError(&self->error, "no skeleton data");
        return nullptr;
    }
    rapidjson::Document document;
    std::string error;
    engine::LoadBudget budget(size_t(length), what);
    // Our own form starts with its magic; anything else is read as the
    // editor's export. The editor's decoder keeps the strings the document
    // refers to until the data is built.
    spine_runtime::EditorSkel editor;
    // The length is tested first so that memcmp does not read past a shorter input.
    bool ours = length >= 4 && memcmp(bytes, "SPKB", 4) == 0;
    if (ours ? !Decoder(bytes, size_t(length), &document).decode(&error)
             : !editor.decode(bytes, size_t(length), self->scale, &document, &error, &budget)) {
        setError(&self->error, error);
        return nullptr;
    }
    spSkeletonData* data = spine_runtime::buildSkeletonData(document, self->attachmentLoader, self->scale, &error,
                                                            &budget, ours ? nullptr : editor.timelines());
    setError(&self->error, error);
    // A failed load reports 0 bytes, even when part of the budget was used before the fault.
    self->madeBytes = data ? budget.made() : 0;
    return data;
}

} // namespace

spSkeletonBinary* spSkeletonBinary_create(spAttachmentLoader* loader) {
    return spine_reader::create<spSkeletonBinary>(loader);
}

spSkeletonBinary* spSkeletonBinary_createWithAtlas(spAtlas* atlas) {
    return spine_reader::createWithAtlas<spSkeletonBinary>(atlas);
}

void spSkeletonBinary_dispose(spSkeletonBinary* self) {
    spine_reader::dispose(self);
}

spSkeletonData* spSkeletonBinary_readSkeletonData(spSkeletonBinary* self, const unsigned char* bytes, int length) {
    return readSkeleton(self, bytes, length, "binary skeleton");
}

spSkeletonData* spSkeletonBinary_readSkeletonDataFile(spSkeletonBinary* self, const char* path) {
    int length = 0;
    char* bytes = path ? spHooks_get()->readFile(path, &length) : nullptr;
    if (!bytes) {
        setError(&self->error, std::string("Unable to read skeleton file: ") + (path ? path : ""));
        return nullptr;
    }
    spSkeletonData* data = readSkeleton(self, reinterpret_cast<const unsigned char*>(bytes), length, path);
    // The bytes are freed only after the build, since decoding and building both run inside
    // readSkeleton.
    free(bytes);
    return data;
}
