// A read that fails part way through a whole-file decode fails the load,
// on both ways of handing the PCM to OpenAL: a copy (alBufferData), and
// static buffers played from our memory. OpenAL Soft has no static buffers:
// test_audio_static_buffers runs this file's test with
// AUDIO_TEST_STATIC_BUFFERS=1, where the lookup below hands the cache a
// stand-in for alBufferDataStatic (it copies, and counts).

#include "tests/audio/AudioTestSupport.h"
#include "tests/support/RealSymbol.h"

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioDecoder.h"

#include <AL/alc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool staticBuffersAsked() {
    const char* value = std::getenv("AUDIO_TEST_STATIC_BUFFERS");
    return value && std::strcmp(value, "1") == 0;
}

std::atomic<int> s_attaches{0};
std::atomic<int> s_attachedBytes{0};

void AL_APIENTRY standInBufferDataStatic(ALuint buffer, ALenum format, ALvoid* data, ALsizei size, ALsizei freq) {
    ++s_attaches;
    s_attachedBytes = size;
    alBufferData(buffer, format, data, size, freq);
}

} // namespace

// In front of OpenAL's own (the engine's objects are linked into this
// executable): the cache looks the extension up once per process.
extern "C" ALCvoid* ALC_APIENTRY alcGetProcAddress(ALCdevice* device, const ALCchar* name) {
    if (staticBuffersAsked() && name && std::strcmp(name, "alBufferDataStatic") == 0)
        return reinterpret_cast<ALCvoid*>(&standInBufferDataStatic);
    static auto real = testsupport::real<ALCvoid* (*)(ALCdevice*, const ALCchar*)>("alcGetProcAddress");
    return real(device, name);
}

namespace {

using engine::AudioCache;
using engine::AudioDecoder;

// A second of mono ramp whose reads fail (as a failed read of the file
// does) once `failAt` frames have been read; 0 for never.
class FailingDecoder : public audiotest::MonoStandInDecoder {
public:
    explicit FailingDecoder(uint64_t failAt) : MonoStandInDecoder(44100), _failAt(failAt) {}
    uint64_t read(uint64_t frames, char* buffer) override {
        if (_failAt && _position >= _failAt) {
            _readFailed = true;
            return 0;
        }
        uint64_t n = std::min(frames, _totalFrames - std::min(_totalFrames, _position));
        if (_failAt) n = std::min(n, _failAt - _position);
        for (uint64_t i = 0; i < n; ++i) {
            const int16_t v = int16_t(1 + (_position + i) % 30000);
            std::memcpy(buffer + 2 * i, &v, 2);
        }
        _position += n;
        return n;
    }

private:
    uint64_t _failAt;
};

class AudioStaticBuffers : public audiotest::AudioTest {};

TEST_F(AudioStaticBuffers, AReadThatFailsPartWayFailsTheLoad) {
    const bool asked = staticBuffersAsked();
    struct Case {
        const char* name;
        uint64_t failAt; // frames read before the reads fail; 0: never
        bool loads;
    } cases[] = {
        {"whole", 0, true},
        {"fails in the first step", 1000, false},
        {"fails after the first step", 20000, false}, // past 0.3 s
        {"fails before the last frame", 44099, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = audiotest::writeSound(std::string("static-") + std::to_string(c.failAt) + ".wav", 1.0,
                                                       44100, 1);
        const int attachesBefore = s_attaches;
        const uint64_t failAt = c.failAt;
        AudioDecoder::setFactory([failAt] { return std::make_unique<FailingDecoder>(failAt); });
        EXPECT_EQ(preloadAndWait(path), c.loads ? 1 : 0);
        AudioDecoder::setFactory(nullptr);
        ASSERT_NE(impl(), nullptr) << "no audio device";
        AudioCache* cache = impl()->cacheOf(path);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->getState(), c.loads ? AudioCache::State::READY : AudioCache::State::FAILED);
        EXPECT_EQ(cache->failedUnread(), !c.loads) << "a failed read is loaded again at the next use";
        // Nothing reaches OpenAL from a load that failed; a whole one is
        // handed over once, whole.
        EXPECT_EQ(s_attaches - attachesBefore, asked && c.loads ? 1 : 0);
        if (asked && c.loads) EXPECT_EQ(s_attachedBytes, 44100 * 2);
    }
}

} // namespace
