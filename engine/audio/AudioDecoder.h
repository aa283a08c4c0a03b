#pragma once
// Reads an audio file (WAV, AIFF, FLAC, Ogg Vorbis/Opus, MP3 through
// libsndfile) as interleaved signed 16-bit PCM. One decoder per load task or
// streaming thread; a decoder is used by one thread at a time.
//
// Files arrive by hot update, so their headers are untrusted: frame counts are
// 64-bit, the channel count must be 1 or 2, the sample rate 1..192000 and the
// length at most the configured cap (an hour by default).

#include <cstdint>
#include <functional>
#include <memory>

struct sf_private_tag;

namespace engine {

class AudioDecoder {
public:
    static constexpr uint64_t INVALID_FRAME_INDEX = UINT64_MAX;
    static constexpr uint32_t MAX_SAMPLE_RATE = 192000;

    AudioDecoder() = default;
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;
    virtual ~AudioDecoder();

    // A new decoder: libsndfile's, or what a test installed.
    static std::unique_ptr<AudioDecoder> create();
    // Tests only: replaces the decoder that create() makes (empty: the default).
    static void setFactory(std::function<std::unique_ptr<AudioDecoder>()> factory);

    // The longest sound accepted, in seconds (default 3600); a length above it
    // fails the load. Any thread.
    static void setMaxDurationSeconds(double seconds);
    static double getMaxDurationSeconds();
    // Whether a file's reported shape is acceptable (logs why not).
    static bool checkShape(uint64_t frames, uint32_t sampleRate, uint32_t channels, const char* path);

    virtual bool open(const char* path);
    // Reads up to `frames` frames into buffer, which holds at least
    // frames × bytes per frame. The frames read; 0 at the end or on failure.
    virtual uint64_t read(uint64_t frames, char* buffer);
    virtual bool seek(uint64_t frame);
    virtual void close();

    // Repeats read until `frames` are read or a read gives 0; zero-fills the
    // rest of the range. The frames actually read.
    uint64_t readFixedFrames(uint64_t frames, char* buffer);

    bool isOpened() const { return _opened; }
    // The file could not be opened or read (a system error): a failed read,
    // which may pass, not a file the decoder refuses.
    bool readFailed() const { return _readFailed; }
    uint64_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

protected:
    bool _opened = false;
    bool _readFailed = false;
    uint64_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;

public:
    // The file under libsndfile, read by us (its virtual I/O): a read that
    // fails is ours to see, where libsndfile reports it as a format it does
    // not know or a short file.
    struct Source {
        int fd = -1;
        bool failed = false;
    };

private:
    sf_private_tag* _file = nullptr;
    Source _source;
};

} // namespace engine
