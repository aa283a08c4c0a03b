#include "engine/bindings/core/jsb_image_loading.h"

#include "engine/bindings/core/jsb_conversions.h"
#include "engine/bindings/core/jsb_global.h"
#include "engine/files/FileUtils.h"
#include "engine/files/Image.h"
#include "engine/foundation/Base64.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/EngineGeneration.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "platform/runloop/RunLoop.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The error lines scripts' authors know: "[ERROR] (file, line): text".
#define PRINT_IMAGE_ERROR(fmt, ...)                                                          \
    do {                                                                                     \
        fprintf(stderr, "[ERROR] (%s, %d): " fmt, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__); \
        fflush(stderr);                                                                      \
    } while (0)

namespace {

constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlRgb = 0x1907;
constexpr uint32_t kGlRgba = 0x1908;

struct ImageReleaser {
    void operator()(engine::Image* image) const { image->release(); }
};
using ImageHandle = std::unique_ptr<engine::Image, ImageReleaser>;

// Encoded bytes of a data URL on their way to a worker (malloc'd).
struct EncodedBytes {
    std::shared_ptr<unsigned char> bytes;
    size_t length = 0;
};

// A decoded picture as a worker hands it back: plain bytes and numbers. It is
// read and destroyed on the engine thread.
struct DecodedImageRecord {
    ImageHandle image;                    // owns the pixels unless they were widened
    engine::Image::PixelBuffer widened;   // RGB pixels widened to RGBA
    const unsigned char* pixels = nullptr;
    size_t byteLength = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glType = 0;
    uint8_t bitsPerPixel = 0;
    bool hasAlpha = false;
    bool premultipliedAlpha = false;
    bool compressed = false;
    std::vector<engine::Image::MipmapInfo> mipmaps;
};

// A load between its start and the delivery of its result.
struct PendingLoad {
    se::Value callback; // auto-rooted: an inline function must outlive a collection
    std::string path;   // as the script gave it, for the failure line
};

std::unordered_map<uint64_t, PendingLoad> s_pending;
// Never reused, not even across restarts, so that a late result cannot find
// a newer load's callback.
uint64_t s_lastRequestId = 0;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// GL_RGB with one byte per channel becomes RGBA with alpha 255, so that every
// byte image reaches scripts in one layout.
bool widenRgb(DecodedImageRecord* record) {
    const size_t pixelCount = size_t(record->width) * record->height;
    FAIL_IF(record->byteLength < pixelCount * 3, false, "RGB image of %ux%u holds only %zu bytes", record->width,
            record->height, record->byteLength);
    engine::Image::PixelBuffer rgba(static_cast<unsigned char*>(std::malloc(pixelCount * 4)));
    FAIL_IF(!rgba, false, "out of memory widening a %ux%u image", record->width, record->height);
    const unsigned char* in = record->pixels;
    unsigned char* out = rgba.get();
    for (size_t i = 0; i < pixelCount; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    }
    record->widened = std::move(rgba);
    record->pixels = record->widened.get();
    record->byteLength = pixelCount * 4;
    record->hasAlpha = true;
    record->bitsPerPixel = 32;
    record->glFormat = kGlRgba;
    record->glInternalFormat = kGlRgba;
    return true;
}

// Worker thread. Null when the bytes do not decode.
std::unique_ptr<DecodedImageRecord> decodeImage(const std::string& fullPath, const EncodedBytes& encoded) {
    ImageHandle image(new (std::nothrow) engine::Image());
    FAIL_IF(!image, nullptr, "out of memory for an image");
    const bool ok = fullPath.empty() ? image->initWithImageData(encoded.bytes.get(), int64_t(encoded.length))
                                     : image->initWithImageFile(fullPath);
    if (!ok) {
        return nullptr;
    }
    // A render format without GL upload parameters is of no use to a script.
    const engine::Image::PixelFormatInfoMap& formats = engine::Image::getPixelFormatInfoMap();
    const auto row = formats.find(image->getRenderFormat());
    FAIL_IF(row == formats.end(), nullptr, "image format %d has no GL upload parameters",
            int(image->getRenderFormat()));
    FAIL_IF(!engine::Image::Limits().accepts(uint64_t(image->getWidth()), uint64_t(image->getHeight())), nullptr,
            "image of %dx%d is beyond the size limit", image->getWidth(), image->getHeight());
    FAIL_IF(image->getDataLen() < 0, nullptr, "image reports a negative length");

    const engine::Image::PixelFormatInfo& info = row->second;
    auto record = std::make_unique<DecodedImageRecord>();
    record->pixels = image->getData();
    record->byteLength = size_t(image->getDataLen());
    record->width = uint32_t(image->getWidth());
    record->height = uint32_t(image->getHeight());
    record->glFormat = info.format;
    record->glInternalFormat = info.internalFormat;
    record->glType = info.type;
    record->bitsPerPixel = uint8_t(info.bpp);
    record->hasAlpha = info.alpha;
    record->premultipliedAlpha = image->hasPremultipliedAlpha();
    record->compressed = info.compressed;
    record->mipmaps.assign(image->getMipmaps(), image->getMipmaps() + image->getNumberOfMipmaps());
    // 5-6-5 pixels are GL_RGB too, but two bytes wide: they go as they are.
    if (info.format == kGlRgb && info.type == kGlUnsignedByte && !widenRgb(record.get())) {
        return nullptr;
    }
    record->image = std::move(image);
    return record;
}

// A new rooted plain object with number properties, for the mipmap table.
bool setMipmaps(se::Object* imageObject, const std::vector<engine::Image::MipmapInfo>& mipmaps) {
    se::RootedObjectHolder array(se::Object::newArrayObject(mipmaps.size()));
    FAIL_IF(!array, false, "cannot make the mipmap array");
    for (size_t i = 0; i < mipmaps.size(); ++i) {
        se::RootedObjectHolder level(se::Object::newPlainObject());
        FAIL_IF(!level, false, "cannot make a mipmap record");
        level->setProperty("offset", se::Value(int32_t(mipmaps[i].offset)));
        level->setProperty("length", se::Value(int32_t(mipmaps[i].len)));
        array->setArrayElement(uint32_t(i), se::Value(level.get()));
    }
    return imageObject->setProperty("mipmaps", se::Value(array.get()));
}

// The script image object, auto-rooted in *out.
bool makeImageObject(const DecodedImageRecord& record, se::Value* out) {
    se::RootedObjectHolder object(se::Object::newPlainObject());
    FAIL_IF(!object, false, "cannot make the image object");
    se::Value data;
    data.assignNull();
    if (record.byteLength > 0) {
        // One copy, straight into the script's buffer.
        se::Object* array =
            se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, record.pixels, record.byteLength);
        FAIL_IF(!array, false, "cannot make the %zu-byte pixel array", record.byteLength);
        data.assignObject(array, false);
        array->dropReference();
    }
    object->setProperty("data", data);
    object->setProperty("width", se::Value(record.width));
    object->setProperty("height", se::Value(record.height));
    object->setProperty("premultiplyAlpha", se::Value(record.premultipliedAlpha));
    object->setProperty("bpp", se::Value(uint32_t(record.bitsPerPixel)));
    object->setProperty("hasAlpha", se::Value(record.hasAlpha));
    object->setProperty("compressed", se::Value(record.compressed));
    object->setProperty("numberOfMipmaps", se::Value(uint32_t(record.mipmaps.size() & 0xFF)));
    if (!record.mipmaps.empty() && !setMipmaps(object.get(), record.mipmaps)) {
        return false;
    }
    object->setProperty("glFormat", se::Value(record.glFormat));
    object->setProperty("glInternalFormat", se::Value(record.glInternalFormat));
    object->setProperty("glType", se::Value(record.glType));
    out->assignObject(object.get(), true);
    return true;
}

// As a plain function: no `this`.
void callScript(const se::Value& callback, const se::ValueArray& args) { callback.asObject()->call(args, nullptr); }

// Engine thread, at a scheduler update of the generation that started the load.
void deliver(uint64_t id, const DecodedImageRecord* record) {
    const auto found = s_pending.find(id);
    if (found == s_pending.end()) {
        return; // forgotten at a cleanup
    }
    // Out of the table before the call: the callback may start other loads.
    PendingLoad load = std::move(found->second);
    s_pending.erase(found);
    se::ValueArray args;
    if (!record) {
        PRINT_IMAGE_ERROR("initWithImageFile: %s failed!\n", load.path.c_str());
    } else {
        args.emplace_back();
        if (!makeImageObject(*record, &args.back())) {
            args.clear(); // reported as a failed decode
        }
    }
    callScript(load.callback, args);
}

// Hands the bytes (a full path, or encoded bytes when the path is empty) to
// the image thread pool.
bool startDecode(const std::string& requestedPath, const se::Value& callback, std::string fullPath,
                 EncodedBytes encoded) {
    engine::ThreadPool* pool = jsb_get_image_thread_pool();
    FAIL_IF(!pool, false, "no image thread pool: the script engine is not started");
    FAIL_IF(!engine::getEngineScheduler(), false, "no engine scheduler to deliver %s", requestedPath.c_str());

    const uint64_t id = ++s_lastRequestId;
    s_pending.emplace(id, PendingLoad{se::Value(callback.asObject(), true), requestedPath});
    // Bound here, at hand-out: a result finished during a cleanup belongs to
    // the old engine even though it is posted later.
    auto deliverIfCurrent = engine::EngineGeneration::bindToCurrent(
        [id](const std::shared_ptr<const DecodedImageRecord>& record) { deliver(id, record.get()); });
    // A decode takes real time: fast frames must not run ahead of it meanwhile.
    auto hold = std::make_shared<platform::RealTimeHold>();
    pool->pushTask([deliverIfCurrent, hold, fullPath = std::move(fullPath), encoded = std::move(encoded)](int) mutable {
        std::shared_ptr<const DecodedImageRecord> record = decodeImage(fullPath, encoded);
        encoded = {};
        std::shared_ptr<engine::Scheduler> scheduler = engine::getEngineScheduler();
        if (scheduler) {
            scheduler->performFunctionInEngineThread(
                [deliverIfCurrent, record = std::move(record)]() mutable { deliverIfCurrent(record); });
        }
        hold->release(); // once the result waits for the next frame
        FAIL_IF(!scheduler, , "no engine scheduler: a decoded image is dropped");
    });
    return true;
}

bool js_loadImage(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    std::string path;
    jsb_value_to_std_string(args[0], &path);
    return jsb_global_load_image(path, args[1]);
}
SE_BIND_FUNC(js_loadImage)

bool js_saveImageData(se::State& s) {
    SE_CHECK_ARGC(s, 4);
    const se::ValueArray& args = s.args();
    engine::Data data;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string path;
    bool ok = jsb_value_to_Data(args[0], &data);
    ok = jsb_value_to_uint32(args[1], &width) && ok;
    ok = jsb_value_to_uint32(args[2], &height) && ok;
    ok = jsb_value_to_std_string(args[3], &path) && ok;
    // The image copies width × height × 4 bytes: the array must hold them.
    ok = ok && uint64_t(width) * height <= uint64_t(data.getSize()) / 4;
    SE_CHECK_ARG(ok);

    ImageHandle image(new (std::nothrow) engine::Image());
    FAIL_IF(!image, false, "out of memory for an image");
    // A size the image refuses leaves it empty, and the save then fails.
    image->initWithRawData(data.getBytes(), data.getSize(), int(width), int(height), 8, false);
    const bool saved = image->saveToFile(path, false);
    s.rval().assignBool(saved);
    return saved;
}
SE_BIND_FUNC(js_saveImageData)

} // namespace

bool jsb_global_load_image(const std::string& path, const se::Value& callback) {
    FAIL_IF(!callback.isObject() || !callback.asObject()->isFunction(), false,
            "loadImage: the callback for %s is not a function", path.c_str());
    if (path.empty()) {
        callScript(callback, se::EmptyValueArray);
        return true;
    }
    if (startsWith(path, "http://") || startsWith(path, "https://")) {
        // There is no downloader yet: this is the download's error road.
        engine::log("loadImage: remote images are not supported yet: %s", path.c_str());
        PRINT_IMAGE_ERROR("Getting image from (%s) failed!\n", path.c_str());
        return true;
    }
    if (startsWith(path, "data:")) {
        const size_t marker = path.find("base64,");
        if (marker != std::string::npos) {
            const size_t start = marker + 7;
            unsigned char* decoded = nullptr;
            const size_t length = engine::base64Decode(reinterpret_cast<const unsigned char*>(path.data()) + start,
                                                       path.size() - start, &decoded);
            if (length < 1 || !decoded) {
                std::free(decoded);
                PRINT_IMAGE_ERROR("Decode base64 image data failed!\n");
                return false;
            }
            EncodedBytes encoded{std::shared_ptr<unsigned char>(decoded, std::free), length};
            return startDecode(path, callback, std::string(), std::move(encoded));
        }
    }
    const std::string lookup = startsWith(path, "file://") ? path.substr(7) : path;
    std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(lookup);
    if (fullPath.empty()) {
        PRINT_IMAGE_ERROR("File (%s) doesn't exist!\n", path.c_str());
        return false;
    }
    return startDecode(path, callback, std::move(fullPath), EncodedBytes());
}

size_t jsb_pending_image_load_count() { return s_pending.size(); }

bool jsb_register_image_loading(se::Object* /*global*/) {
    se::Object* jsb = jsb_get_jsb_object();
    FAIL_IF(!jsb, false, "image loading needs the jsb object");
    jsb->setFunctionProperty("loadImage", SE_FRAME(js_loadImage));
    jsb->setFunctionProperty("saveImageData", SE_FRAME(js_saveImageData));
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        // Unrooted while the context lives; their results will find no entry.
        s_pending.clear();
    });
    return true;
}
