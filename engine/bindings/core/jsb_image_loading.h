#pragma once
// Images for scripts: jsb.loadImage (path, callback) decodes a file, a
// "file://" path, a base64 data URL or an http(s) URL (downloaded first by a
// process-wide engine::network::Downloader) on the image thread pool and calls the
// callback on the engine thread with a plain object holding the pixels and
// their GL upload formats; jsb.saveImageData (data, width, height, path)
// writes raw RGBA pixels to a PNG or JPEG file.
//
// Threads: everything here runs on the engine (main) thread. The callbacks
// stay in a main-thread table keyed by request id; a decoding worker sees
// only the id and plain bytes, and its result comes back through the engine
// scheduler. A result of an earlier engine generation is dropped.

#include <cstddef>
#include <cstdint>
#include <string>

namespace se {
class Object;
class Value;
} // namespace se

// Installs "loadImage" and "saveImageData" on the `jsb` object and adds the
// before-cleanup hook that forgets the callbacks still waiting. Call it at
// every start, once jsb_register_global_variables has made `jsb`. False
// when there is no `jsb` object.
bool jsb_register_image_loading(se::Object* global);

// Starts a load; false (with a line on standard error) when it cannot start.
// The callback must be a function. It gets the image object, or no argument
// when the bytes do not decode; an empty path calls it at once.
bool jsb_global_load_image(const std::string& path, const se::Value& callback);

// Loads started and not yet delivered (or dropped by a cleanup).
size_t jsb_pending_image_load_count();

// The memory budget of the decodes in flight: the bytes that decoded pixels
// may hold between the start of their decode and their delivery to the
// script. A decode is charged what its file's headers promise (width ×
// height × 4 for raster files); one that does not fit waits in a queue,
// first come first served; one larger than the whole budget runs alone once
// nothing else is in flight. 256 MiB unless ENGINE_IMAGE_DECODE_BUDGET_MB
// (a positive whole number of MiB) says otherwise at start-up.
constexpr uint64_t kDefaultDecodeBudget = uint64_t(256) << 20;
void jsb_set_image_decode_budget(uint64_t bytes);

struct JsbImageDecodeBudgetState {
    uint64_t limit = 0;
    uint64_t inFlightBytes = 0;
    uint64_t peakInFlightBytes = 0; // since the budget was last set
    size_t inFlight = 0;
    size_t waiting = 0;
};
JsbImageDecodeBudgetState jsb_image_decode_budget_state();
