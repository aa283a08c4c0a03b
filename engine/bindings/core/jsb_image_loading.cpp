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
#include "engine/network/Downloader.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/RootedObjectHolder.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/State.h"
#include "platform/net/UrlPolicy.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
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
    engine::Image::PixelBuffer pixels; // handed to the script's array as it is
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

// The memory budget of the decodes in flight. A decode is charged, before it
// starts, the bound its file's headers give (engine::Image::decodedSizeBound);
// the charge is returned once its pixels reach the script (or are dropped).
// A decode that does not fit waits, first come first served; one that is
// larger than the whole budget runs when nothing else is in flight. Any
// thread: the workers admit and park, whoever drops a charge admits the next.
class DecodeBudget {
public:
    using Job = std::function<void(int)>;

    DecodeBudget() {
        const char* megabytes = std::getenv("ENGINE_IMAGE_DECODE_BUDGET_MB");
        char* end = nullptr;
        const unsigned long long value = megabytes ? std::strtoull(megabytes, &end, 10) : 0;
        if (value > 0 && value < (uint64_t(1) << 40) && end && *end == '\0') {
            _limit = uint64_t(value) << 20;
        }
    }

    // Runs the job on this thread at once when it fits (true), else parks it.
    bool admitOrPark(uint64_t cost, Job* job) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_waiting.empty() && fits(cost)) {
            take(cost);
            return true;
        }
        _waiting.push_back({cost, std::move(*job)});
        return false;
    }

    void release(uint64_t cost) {
        std::lock_guard<std::mutex> lock(_mutex);
        _inFlightBytes -= std::min(cost, _inFlightBytes);
        _inFlightCount -= _inFlightCount > 0 ? 1 : 0;
        while (!_waiting.empty() && _pool && fits(_waiting.front().cost)) {
            take(_waiting.front().cost);
            _pool->pushTask(std::move(_waiting.front().job));
            _waiting.pop_front();
        }
    }

    // Main thread: the pool parked jobs go to (null at a cleanup, which also
    // forgets the parked jobs: their results would be dropped anyway).
    void setPool(engine::ThreadPool* pool) {
        std::lock_guard<std::mutex> lock(_mutex);
        _pool = pool;
        if (!pool) {
            _waiting.clear();
        }
    }

    void setLimit(uint64_t bytes) {
        std::lock_guard<std::mutex> lock(_mutex);
        _limit = bytes;
        _peakBytes = _inFlightBytes;
    }

    JsbImageDecodeBudgetState state() {
        std::lock_guard<std::mutex> lock(_mutex);
        return {_limit, _inFlightBytes, _peakBytes, _inFlightCount, _waiting.size()};
    }

private:
    struct Waiting {
        uint64_t cost;
        Job job;
    };
    bool fits(uint64_t cost) const { return _inFlightCount == 0 || _inFlightBytes + cost <= _limit; }
    void take(uint64_t cost) {
        _inFlightBytes += cost;
        ++_inFlightCount;
        _peakBytes = std::max(_peakBytes, _inFlightBytes);
    }

    std::mutex _mutex;
    uint64_t _limit = kDefaultDecodeBudget;
    uint64_t _inFlightBytes = 0;
    uint64_t _peakBytes = 0;
    size_t _inFlightCount = 0;
    std::deque<Waiting> _waiting;
    engine::ThreadPool* _pool = nullptr;
};

DecodeBudget s_budget;

// Returned to the budget when the last holder lets go.
struct BudgetCharge {
    explicit BudgetCharge(uint64_t bytes) : cost(bytes) {}
    ~BudgetCharge() { s_budget.release(cost); }
    BudgetCharge(const BudgetCharge&) = delete;
    BudgetCharge& operator=(const BudgetCharge&) = delete;
    uint64_t cost;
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

// Worker thread. Null when the bytes do not decode. RGB pixels with one byte
// a channel come out as RGBA with alpha 255 (so that every byte image reaches
// scripts in one layout), decoded straight into the buffer the script gets.
std::unique_ptr<DecodedImageRecord> decodeImage(const unsigned char* bytes, size_t length) {
    ImageHandle image(new (std::nothrow) engine::Image());
    FAIL_IF(!image, nullptr, "out of memory for an image");
    image->setRgbAsRgba(true);
    if (!image->initWithImageData(bytes, int64_t(length))) {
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
    record->pixels = image->takeData();
    return record;
}

// The mipmap table: an array of {offset, length} records, each its own.
bool makeMipmaps(const std::vector<engine::Image::MipmapInfo>& mipmaps, se::Value* out) {
    static const char* const kFields[] = {"offset", "length"};
    se::ValueArray levels;
    for (const engine::Image::MipmapInfo& mipmap : mipmaps) {
        const se::Value values[] = {se::Value(int32_t(mipmap.offset)), se::Value(int32_t(mipmap.len))};
        se::Object* level = se::Object::newRecord(2, kFields, values);
        FAIL_IF(!level, false, "cannot make a mipmap record");
        levels.emplace_back(level, true);
        level->dropReference();
    }
    se::Object* array = se::Object::newArrayObject(levels);
    FAIL_IF(!array, false, "cannot make the mipmap array");
    out->assignObject(array, true);
    array->dropReference();
    return true;
}

// The script image object, auto-rooted in *out: a record the engine makes,
// its fields its own.
bool makeImageObject(DecodedImageRecord& record, se::Value* out) {
    se::Value data;
    data.assignNull();
    if (record.byteLength > 0 && record.pixels) {
        // No copy: the array takes the decoded buffer over.
        se::Object* array = se::Object::createUint8ArrayTakingBytes(record.pixels.release(), record.byteLength);
        FAIL_IF(!array, false, "cannot make the %zu-byte pixel array", record.byteLength);
        data.assignObject(array, true);
        array->dropReference();
    }
    se::Value mipmaps;
    if (!record.mipmaps.empty() && !makeMipmaps(record.mipmaps, &mipmaps)) {
        return false;
    }
    static const char* const kWithMipmaps[] = {"data", "width", "height", "premultiplyAlpha", "bpp", "hasAlpha",
                                               "compressed", "numberOfMipmaps", "mipmaps", "glFormat",
                                               "glInternalFormat", "glType"};
    static const char* const kWithout[] = {"data", "width", "height", "premultiplyAlpha", "bpp", "hasAlpha",
                                           "compressed", "numberOfMipmaps", "glFormat", "glInternalFormat", "glType"};
    se::ValueArray values = {data,
                             se::Value(record.width),
                             se::Value(record.height),
                             se::Value(record.premultipliedAlpha),
                             se::Value(uint32_t(record.bitsPerPixel)),
                             se::Value(record.hasAlpha),
                             se::Value(record.compressed),
                             se::Value(uint32_t(record.mipmaps.size() & 0xFF))};
    if (!mipmaps.isUndefined()) values.push_back(mipmaps);
    values.emplace_back(record.glFormat);
    values.emplace_back(record.glInternalFormat);
    values.emplace_back(record.glType);
    se::Object* object =
        se::Object::newRecord(values.size(), mipmaps.isUndefined() ? kWithout : kWithMipmaps, values.data());
    FAIL_IF(!object, false, "cannot make the image object");
    out->assignObject(object, true);
    object->dropReference();
    return true;
}

// As a plain function: no `this`.
void callScript(const se::Value& callback, const se::ValueArray& args) { callback.asObject()->call(args, nullptr); }

// Engine thread, at a scheduler update of the generation that started the load.
void deliver(uint64_t id, DecodedImageRecord* record) {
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

// Hands the bytes (a full path, or encoded bytes when the path is empty) of
// the pending load `id` to the image thread pool.
bool launchDecode(uint64_t id, std::string fullPath, EncodedBytes encoded) {
    std::shared_ptr<engine::Scheduler> scheduler = engine::getEngineScheduler();
    if (!scheduler) {
        s_pending.erase(id);
        FAIL_IF(true, false, "no engine scheduler: the script engine is not started");
    }
    engine::ThreadPool* pool = jsb_get_image_thread_pool();
    if (!pool) {
        // No decoding thread could be started: the load fails at the next
        // frame as an image that does not decode does.
        scheduler->performFunctionInEngineThread(engine::EngineGeneration::bindToCurrent([id] { deliver(id, nullptr); }));
        return true;
    }
    s_budget.setPool(pool);
    // Bound here, at hand-out: a result finished during a cleanup belongs to
    // the old engine even though it is posted later.
    auto deliverIfCurrent = engine::EngineGeneration::bindToCurrent(
        [id](const std::shared_ptr<DecodedImageRecord>& record) { deliver(id, record.get()); });
    // A decode takes real time: fast frames must not run ahead of it meanwhile.
    auto hold = std::make_shared<platform::RealTimeHold>();
    pool->pushTask([deliverIfCurrent, hold, fullPath = std::move(fullPath), encoded = std::move(encoded)](int) mutable {
        if (!fullPath.empty()) {
            engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(fullPath);
            int64_t length = 0;
            unsigned char* bytes = data.releaseBuffer(&length);
            encoded = {std::shared_ptr<unsigned char>(bytes, std::free), size_t(length)};
            if (!bytes || length < 1) {
                engine::log("cannot read image %s", fullPath.c_str());
            }
        }
        const uint64_t cost = engine::Image::decodedSizeBound(encoded.bytes.get(), encoded.length, engine::Image::Limits());
        DecodeBudget::Job decode = [deliverIfCurrent, hold, encoded = std::move(encoded), cost](int) mutable {
            auto charge = std::make_shared<BudgetCharge>(cost);
            std::shared_ptr<DecodedImageRecord> record =
                encoded.bytes && encoded.length > 0 ? decodeImage(encoded.bytes.get(), encoded.length) : nullptr;
            encoded = {};
            std::shared_ptr<engine::Scheduler> scheduler = engine::getEngineScheduler();
            if (scheduler) {
                // The charge goes back once the pixels are the script's.
                scheduler->performFunctionInEngineThread(
                    [deliverIfCurrent, record = std::move(record), charge = std::move(charge)]() mutable {
                        deliverIfCurrent(record);
                        record.reset();
                        charge.reset();
                    });
            }
            hold->release(); // once the result waits for the next frame
            FAIL_IF(!scheduler, , "no engine scheduler: a decoded image is dropped");
        };
        if (s_budget.admitOrPark(cost, &decode)) {
            decode(0);
        }
    });
    return true;
}

// A new pending load; its callback stays rooted until delivery or cleanup.
uint64_t addPending(const std::string& requestedPath, const se::Value& callback) {
    const uint64_t id = ++s_lastRequestId;
    s_pending.emplace(id, PendingLoad{se::Value(callback.asObject(), true), requestedPath});
    return id;
}

bool startDecode(const std::string& requestedPath, const se::Value& callback, std::string fullPath,
                 EncodedBytes encoded) {
    FAIL_IF(!engine::getEngineScheduler(), false, "no engine scheduler to deliver %s", requestedPath.c_str());
    return launchDecode(addPending(requestedPath, callback), std::move(fullPath), std::move(encoded));
}

// The downloader of remote images, made on first use and deleted at every
// cleanup: the old generation's downloads end with it (deleting a
// downloader drops its transfers, their real-time holds with them). Its
// results name the pending load by its id: one forgotten at a cleanup finds
// no entry and is dropped.
engine::network::Downloader* s_imageDownloader = nullptr;

engine::network::Downloader* imageDownloader() {
    if (!s_imageDownloader) s_imageDownloader = [] {
        auto* d = new engine::network::Downloader();
        d->onDataTaskSuccess = [](const engine::network::DownloadTask& task, std::vector<unsigned char>& data) {
            const uint64_t id = std::strtoull(task.identifier.c_str(), nullptr, 10);
            const auto found = s_pending.find(id);
            if (found == s_pending.end()) return;
            if (data.empty()) {
                // Nothing to decode: the script hears nothing, as for a failed download.
                PRINT_IMAGE_ERROR("Getting image from (%s) failed!\n", found->second.path.c_str());
                s_pending.erase(found);
                return;
            }
            // The body itself goes to the decode, no copy.
            auto body = std::make_shared<std::vector<unsigned char>>(std::move(data));
            const size_t length = body->size();
            launchDecode(id, std::string(), EncodedBytes{std::shared_ptr<unsigned char>(body, body->data()), length});
        };
        d->onTaskError = [](const engine::network::DownloadTask& task, int, int, const std::string&) {
            const uint64_t id = std::strtoull(task.identifier.c_str(), nullptr, 10);
            const auto found = s_pending.find(id);
            if (found == s_pending.end()) return;
            PRINT_IMAGE_ERROR("Getting image from (%s) failed!\n", found->second.path.c_str());
            s_pending.erase(found);
        };
        return d;
    }();
    return s_imageDownloader;
}

bool js_loadImage(se::State& s) {
    SE_CHECK_ARGC(s, 2);
    const se::ValueArray& args = s.args();
    std::string path;
    jsb_value_to_std_string(args[0], &path);
    if (jsb_path_has_nul(path, __func__)) {
        return true; // no callback, as for a missing file
    }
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
    if (jsb_path_has_nul(path, __func__)) {
        s.rval().assignBool(false);
        return true;
    }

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
    // An http or https address is downloaded (the Downloader judges it and
    // sends its serialization); anything that is no absolute address, or
    // another scheme, is a data URL or names a file, as before.
    const std::optional<platform::net::Url> address = platform::net::readAddress(path);
    if (address && (address->scheme() == "http" || address->scheme() == "https")) {
        FAIL_IF(!engine::getEngineScheduler(), false, "no engine scheduler to deliver %s", path.c_str());
        const uint64_t id = addPending(path, callback);
        // A refused task reports through onTaskError, inside this call.
        imageDownloader()->createDataTask(address->href(false), std::to_string(id));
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

void jsb_set_image_decode_budget(uint64_t bytes) { s_budget.setLimit(bytes); }

JsbImageDecodeBudgetState jsb_image_decode_budget_state() { return s_budget.state(); }

bool jsb_register_image_loading(se::Object* /*global*/) {
    se::Object* jsb = jsb_get_jsb_object();
    FAIL_IF(!jsb, false, "image loading needs the jsb object");
    jsb->setFunctionProperty("loadImage", SE_FRAME(js_loadImage));
    jsb->setFunctionProperty("saveImageData", SE_FRAME(js_saveImageData));
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] {
        // Unrooted while the context lives; their results will find no entry.
        s_pending.clear();
        s_budget.setPool(nullptr);
        delete std::exchange(s_imageDownloader, nullptr);
    });
    return true;
}
