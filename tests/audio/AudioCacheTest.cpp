// How a file is decoded: whole or streamed, the formats libsndfile reads, and
// headers that lie.

#include "tests/audio/AudioTestSupport.h"

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioDecoder.h"

#include <cstdio>
#include <cstring>
#include <fstream>

using engine::AudioCache;
using engine::AudioDecoder;
using engine::AudioEngine;

namespace {

class AudioCacheTest : public audiotest::AudioTest {};

struct SplitCase {
    const char* name;
    int format;
    double seconds;
    bool streamed;
};

TEST_F(AudioCacheTest, WholeFileUpToOneMebibyteElseThreeChunks) {
    const SplitCase cases[] = {
        {"five.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5.0, false},
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6.0, true},
        {"five.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 5.0, false},
        {"six.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 6.0, true},
        {"five.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 5.0, false},
        {"six.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 6.0, true},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = audiotest::writeSound(c.name, c.seconds, 44100, 2, c.format);
        ASSERT_EQ(preloadAndWait(path), 1);
        AudioCache* cache = impl()->cacheOf(path);
        ASSERT_NE(cache, nullptr);
        if (c.streamed) {
            EXPECT_EQ(cache->_queBufferFrames, 4410u);
            for (uint32_t size : cache->_queBufferSizes) EXPECT_EQ(size, 4410u * 4);
        } else {
            EXPECT_EQ(cache->_queBufferFrames, 0u);
            ALint bytes = 0;
            alGetBufferi(cache->_alBuffer, AL_SIZE, &bytes);
            // Compressed formats may carry a few frames of codec padding.
            if (c.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16)) {
                EXPECT_EQ(bytes, 882000);
                EXPECT_EQ(cache->_totalFrames * 4, 882000u);
            } else {
                EXPECT_NEAR(bytes, 882000, 4 * 4410);
            }
        }
    }
}

TEST_F(AudioCacheTest, UnsupportedShapesFail) {
    const std::string threeChannels = audiotest::writeSound("three.wav", 0.5, 44100, 3);
    const std::string empty = audiotest::writeSound("empty.wav", 0.0, 44100, 1);
    EXPECT_EQ(preloadAndWait(threeChannels), 0);
    EXPECT_EQ(preloadAndWait(empty), 0);
    // A failed cache answers at once, with false.
    int again = -1;
    AudioEngine::preload(threeChannels, [&again](bool ok) { again = ok; });
    EXPECT_EQ(again, 0);
}

// libsndfile bounds a data chunk by the file's size: a header claiming 2^30
// frames over 0.1 s of data loads the frames that are there.
TEST_F(AudioCacheTest, HeaderClaimingHugeLengthLoadsWhatIsThere) {
    const std::string path = audiotest::writeSound("liar.wav", 0.1, 44100, 1);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char* data = static_cast<const char*>(memmem(bytes.data(), bytes.size(), "data", 4));
    ASSERT_NE(data, nullptr);
    const uint32_t claimed = uint32_t(((uint64_t(1) << 30) + 1000) * 2);
    file.seekp(std::streamoff(data - bytes.data() + 4));
    file.write(reinterpret_cast<const char*>(&claimed), 4);
    file.close();

    ASSERT_EQ(preloadAndWait(path), 1);
    AudioCache* cache = impl()->cacheOf(path);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->_totalFrames, 4410u);
    EXPECT_EQ(cache->_queBufferFrames, 0u);
}

// A decoder whose header reports any length it is told to.
class ClaimingDecoder : public AudioDecoder {
public:
    explicit ClaimingDecoder(uint64_t frames) : _claim(frames) {}
    bool open(const char*) override {
        _opened = true;
        _totalFrames = _claim;
        _sampleRate = 44100;
        _channelCount = 2;
        _bytesPerFrame = 4;
        return true;
    }
    uint64_t read(uint64_t frames, char* buffer) override {
        std::memset(buffer, 0, frames * 4);
        return frames;
    }
    bool seek(uint64_t) override { return true; }

private:
    uint64_t _claim;
};

TEST_F(AudioCacheTest, LengthsAboveTheCapFailWithoutAllocating) {
    const std::string path = audiotest::writeSound("any.wav", 0.1, 44100, 2);
    const uint64_t overCap = uint64_t(AudioDecoder::getMaxDurationSeconds() * 44100) + 1;
    for (uint64_t frames : {uint64_t(1) << 40, overCap}) {
        SCOPED_TRACE(frames);
        AudioDecoder::setFactory([frames] { return std::make_unique<ClaimingDecoder>(frames); });
        EXPECT_EQ(preloadAndWait(path), 0);
        AudioCache* cache = impl()->cacheOf(path);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->_pcm, nullptr);
        for (char* chunk : cache->_queBuffers) EXPECT_EQ(chunk, nullptr);
        AudioEngine::uncache(path);
    }
    AudioDecoder::setFactory(nullptr);
}

TEST_F(AudioCacheTest, CapIsASetting) {
    const std::string path = audiotest::writeSound("two-seconds.wav", 2.0, 8000, 1);
    const double saved = AudioDecoder::getMaxDurationSeconds();
    AudioDecoder::setMaxDurationSeconds(1.0);
    EXPECT_EQ(preloadAndWait(path), 0);
    AudioDecoder::setMaxDurationSeconds(saved);
    AudioEngine::uncache(path);
    EXPECT_EQ(preloadAndWait(path), 1);
}

} // namespace

namespace {

// A decoder over a generated ramp: reports `claimed` frames but holds
// `actual`, and records where it was asked to seek.
class RampDecoder : public AudioDecoder {
public:
    RampDecoder(uint64_t claimed, uint64_t actual, std::vector<uint64_t>* seeks)
        : _claimed(claimed), _actual(actual), _seeks(seeks) {}
    bool open(const char*) override {
        _opened = true;
        _totalFrames = _claimed;
        _sampleRate = 44100;
        _channelCount = 1;
        _bytesPerFrame = 2;
        _position = 0;
        return true;
    }
    uint64_t read(uint64_t frames, char* buffer) override {
        const uint64_t n = std::min(frames, _actual - std::min(_actual, _position));
        for (uint64_t i = 0; i < n; ++i) {
            const int16_t v = int16_t((_position + i) % 30000);
            std::memcpy(buffer + 2 * i, &v, 2);
        }
        _position += n;
        return n;
    }
    bool seek(uint64_t frame) override {
        if (_seeks) _seeks->push_back(frame);
        if (frame > _actual) return false;
        _position = frame;
        return true;
    }

private:
    uint64_t _claimed, _actual, _position = 0;
    std::vector<uint64_t>* _seeks;
};

// A short reported length: the frames after it are appended, the length in
// seconds stays what the header said.
TEST_F(AudioCacheTest, FramesPastAShortHeaderAreAppended) {
    const std::string path = audiotest::writeSound("under.wav", 0.1, 44100, 1);
    AudioDecoder::setFactory([] { return std::make_unique<RampDecoder>(4410, 8820, nullptr); });
    ASSERT_EQ(preloadAndWait(path), 1);
    AudioDecoder::setFactory(nullptr);
    AudioCache* cache = impl()->cacheOf(path);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->_totalFrames, 8820u);
    EXPECT_FLOAT_EQ(cache->_duration, 0.1f);
    ALint bytes = 0;
    alGetBufferi(cache->_alBuffer, AL_SIZE, &bytes);
    EXPECT_EQ(bytes, 8820 * 2);
}

// The stream goes on at the frame right after the cache's three chunks.
TEST_F(AudioCacheTest, StreamStartsRightAfterTheThreeChunks) {
    const std::string path = audiotest::writeSound("ramp.wav", 0.1, 44100, 1);
    std::vector<uint64_t> seeks;
    // Streamed: more than 1 MiB of mono PCM.
    AudioDecoder::setFactory([&seeks] { return std::make_unique<RampDecoder>(44100 * 13, 44100 * 13, &seeks); });
    const int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == int(AudioEngine::AudioState::PLAYING); }));
    pumpFor(0.1);
    AudioEngine::stop(id);
    AudioDecoder::setFactory(nullptr);
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(seeks.front(), 4410u * 3);
}

} // namespace

namespace {

// A decoder whose reads from the start wait at a gate until the test opens
// it; reads past the reported end find nothing at once.
class GatedDecoder : public audiotest::MonoStandInDecoder {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false;
        bool open = false;
    };
    explicit GatedDecoder(Gate* gate) : MonoStandInDecoder(4410), _gate(gate) {}
    uint64_t read(uint64_t frames, char* buffer) override {
        if (_position >= _totalFrames) return 0;
        std::unique_lock<std::mutex> lock(_gate->mutex);
        _gate->reading = true;
        _gate->changed.notify_all();
        _gate->changed.wait(lock, [this] { return _gate->open; });
        const uint64_t n = std::min(frames, _totalFrames - _position);
        std::memset(buffer, 0, n * 2);
        _position += n;
        return n;
    }

private:
    Gate* _gate;
};

// A cache destroyed while its load decodes into the whole-file PCM is not
// ready: its destruction says so, with its address, id and state (failed).
TEST_F(AudioCacheTest, DestroyedBeforeReadyWarns) {
    const std::string path = audiotest::writeSound("gated.wav", 0.1, 44100, 1);
    GatedDecoder::Gate gate;
    AudioDecoder::setFactory([&gate] { return std::make_unique<GatedDecoder>(&gate); });
    AudioEngine::preload(path);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.reading; }));
    }
    AudioCache* cache = impl()->cacheOf(path);
    ASSERT_NE(cache, nullptr);
    const uint32_t id = cache->_id;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(cache));
    // The destruction waits for the load: the gate opens once it has begun.
    std::thread opener([&] {
        while (!cache->isDestroyed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    });
    testing::internal::CaptureStdout();
    AudioEngine::uncache(path);
    const std::string out = testing::internal::GetCapturedStdout();
    opener.join();
    AudioDecoder::setFactory(nullptr);
    EXPECT_NE(out.find("W/AudioCache (167): AudioCache (" + std::string(address) + "), id=" + std::to_string(id) +
                       ", buffer isn't ready, state=3\n"),
              std::string::npos)
        << out;
}

} // namespace
