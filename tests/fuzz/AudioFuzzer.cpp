// libFuzzer target: engine::AudioDecoder (libsndfile: WAV, AIFF, FLAC, Ogg
// Vorbis/Opus, MP3) on arbitrary bytes, read the way the audio cache and a
// streaming player read a file: open, read past the reported end, back to
// the start, the whole length in steps, then a seek to the stream's start
// and chunks from there. Under ASan and UBSan.
#include "engine/audio/AudioDecoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The bytes go to a memory file: the decoder opens paths.
int s_file = -1;
std::string s_path;

// Bounds the work of one input: frames read in all.
constexpr uint64_t kMaxFrames = 1 << 20;

volatile unsigned sink;

unsigned touch(const std::vector<char>& buffer, uint64_t frames, uint32_t bytesPerFrame) {
    unsigned sum = 0;
    const uint64_t bytes = frames * bytesPerFrame;
    for (uint64_t i = 0; i < bytes; i += 97) sum += uint8_t(buffer[i]);
    if (bytes) sum += uint8_t(buffer[bytes - 1]);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Failures log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    // An hour of sound at 192 kHz is too much work for one input.
    engine::AudioDecoder::setMaxDurationSeconds(60);
    s_file = memfd_create("audio-fuzz", 0);
    if (s_file < 0) return 1;
    s_path = "/proc/self/fd/" + std::to_string(s_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(s_file, 0) != 0 || pwrite(s_file, data, size, 0) != ssize_t(size)) return 0;
    engine::AudioDecoder decoder;
    if (!decoder.open(s_path.c_str())) return 0;
    const uint64_t total = decoder.getTotalFrames();
    const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
    if (bytesPerFrame != 2 * decoder.getChannelCount() || total == 0) __builtin_trap();
    const uint64_t step = std::max<uint64_t>(1, std::min<uint64_t>(total, decoder.getSampleRate() / 10 * 3));
    std::vector<char> buffer(size_t(std::min<uint64_t>(step, 65536)) * bytesPerFrame);
    const uint64_t chunk = buffer.size() / bytesPerFrame;
    uint64_t budget = kMaxFrames;
    unsigned sum = 0;
    // Past the reported end, as the cache looks for frames a header left out.
    if (decoder.seek(total)) {
        while (budget > 0) {
            const uint64_t got = decoder.read(std::min(chunk, budget), buffer.data());
            if (got == 0) break;
            if (got > chunk) __builtin_trap();
            sum += touch(buffer, got, bytesPerFrame);
            budget -= std::min(budget, got);
        }
    }
    // The whole length from the start, as a whole-file cache decodes it.
    if (decoder.seek(0)) {
        for (uint64_t done = 0; done < total && budget > 0;) {
            const uint64_t want = std::min({chunk, total - done, budget});
            const uint64_t got = decoder.readFixedFrames(want, buffer.data());
            sum += touch(buffer, want, bytesPerFrame);
            if (got == 0) break;
            done += got;
            budget -= std::min(budget, got);
        }
    }
    // A stream goes on after the cache's three chunks of 0.1 s.
    const uint64_t streamStart = uint64_t(decoder.getSampleRate() / 10) * 3;
    if (decoder.seek(streamStart)) {
        for (int i = 0; i < 4 && budget > 0; ++i) {
            const uint64_t got = decoder.readFixedFrames(std::min(chunk, budget), buffer.data());
            sum += touch(buffer, std::min(chunk, budget), bytesPerFrame);
            if (got == 0) break;
            budget -= std::min(budget, got);
        }
    }
    decoder.close();
    sink = sum;
    return 0;
}
