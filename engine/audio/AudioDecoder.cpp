/*
 * Decodes audio files to 16-bit PCM through libsndfile, which reads them by way of callbacks over
 * a descriptor this code opens itself. The callbacks note system errors on the Source, and open
 * and read copy them to _readFailed, so callers can tell a failed read from a bad file or a normal
 * end. A successful open must come before read or seek. The duration cap and the installed factory
 * are shared by all decoders: the first is atomic, the second guarded by a mutex.
 */
#include "engine/audio/AudioDecoder.h"

#include "engine/audio/AudioLog.h"

#include "engine/foundation/RetryInterrupted.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

std::atomic<double> s_maxDurationSeconds{3600.0};

// libsndfile's virtual I/O over a descriptor of ours; a read the system
// fails is recorded on the source (the user pointer).
using Source = AudioDecoder::Source;

sf_count_t sourceLength(void* user) {
    struct stat info {};
    auto* source = static_cast<Source*>(user);
    // The result is 0 only when fstat succeeded; otherwise the failure is recorded and -1
    // returned.
    if (retryInterrupted([&] { return ::fstat(source->fd, &info); }) == 0) return sf_count_t(info.st_size);
    source->failed = true;
    return -1;
}

sf_count_t sourceSeek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<Source*>(user)->fd, off_t(offset), whence);
}

sf_count_t sourceRead(void* into, sf_count_t count, void* user) {
    auto* source = static_cast<Source*>(user);
    sf_count_t done = 0;
    // A system read may give fewer bytes than asked, so it repeats until count is reached. A
    // result of 0 is the end of the file and is not marked as a failure.
    while (done < count) {
        const ssize_t got = retryInterrupted(
            [&] { return ::read(source->fd, static_cast<char*>(into) + done, size_t(count - done)); });
        if (got < 0) source->failed = true;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// Files are opened with SFM_READ, so there is nothing to write.
sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) { return ::lseek(static_cast<Source*>(user)->fd, 0, SEEK_CUR); }

SF_VIRTUAL_IO& sourceIo() {
    // One table serves every decoder, since what belongs to a single file comes in through the
    // user pointer.
    static SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    return io;
}

std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}

std::function<std::unique_ptr<AudioDecoder>()>& factory() {
    // Built on first use, so setFactory works even during another file's static initialisation.
    static std::function<std::unique_ptr<AudioDecoder>()> f;
    return f;
}

} // namespace

// Inside a destructor the call goes to this class's own close, not to an override in a derived
// class.
AudioDecoder::~AudioDecoder() { close(); }

std::unique_ptr<AudioDecoder> AudioDecoder::create() {
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        // The factory runs with the mutex held, so it must not call create or setFactory itself.
        if (factory()) return factory()();
    }
    return std::make_unique<AudioDecoder>();
}

void AudioDecoder::setFactory(std::function<std::unique_ptr<AudioDecoder>()> f) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    factory() = std::move(f);
}

void AudioDecoder::setMaxDurationSeconds(double seconds) {
    // Written as a negation so that NaN is refused along with zero and negative values; the old
    // cap then stays.
    if (!(seconds > 0)) return;
    s_maxDurationSeconds.store(seconds);
}

double AudioDecoder::getMaxDurationSeconds() { return s_maxDurationSeconds.load(); }

// The rate is checked before the length, which depends on it. At 44100 Hz and the default cap,
// 158,760,000 frames pass and one more is refused.
bool AudioDecoder::checkShape(uint64_t frames, uint32_t sampleRate, uint32_t channels, const char* path) {
    if (channels > 2) {
        AUDIO_LOG("E", "AudioDecoder", 73,
                  "(fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel count is greater "
                  "than stereo!");
        return false;
    }
    if (channels < 1) {
        AUDIO_LOG("E", "AudioDecoder", 72, "Unsupported Format, no channels: %s", path);
        return false;
    }
    if (sampleRate < 1 || sampleRate > MAX_SAMPLE_RATE) {
        AUDIO_LOG("E", "AudioDecoder", 80, "Unsupported sample rate %u: %s", sampleRate, path);
        return false;
    }
    if (frames == 0) {
        AUDIO_LOG("E", "AudioDecoder", 99, "(totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: %s",
                  path);
        return false;
    }
    // Compared as doubles: frames up to 2^64 stay ordered well enough here.
    if (double(frames) > getMaxDurationSeconds() * double(sampleRate)) {
        AUDIO_LOG("E", "AudioDecoder", 104, "Audio longer than %.0f s refused: %s", getMaxDurationSeconds(), path);
        return false;
    }
    return true;
}

bool AudioDecoder::open(const char* path) {
    // Lets one decoder open several files in turn without leaking the earlier file or descriptor.
    close();
    if (path == nullptr || path[0] == '\0') {
        AUDIO_LOG("E", "AudioDecoder", 57, "(path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return false;
    }
    SF_INFO info{};
    _readFailed = false;
    _source.failed = false;
    _source.fd = retryInterrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC); });
    if (_source.fd < 0) {
        // A missing file is a definite answer and doesn't count as a read failure; other errors,
        // such as running out of descriptors, do.
        _readFailed = errno != ENOENT && errno != ENOTDIR;
        AUDIO_LOG("E", "AudioDecoder", 64, "cannot open %s: %s", path, std::strerror(errno));
        return false;
    }
    // libsndfile keeps the pointer to _source for later reads, so the decoder must stay at its
    // address while the file is open.
    SNDFILE* file = sf_open_virtual(&sourceIo(), SFM_READ, &info, &_source);
    // A header read that failed can also give a file of no frames.
    _readFailed = _source.failed;
    // Virtual I/O leaves the descriptor to us, so each failing way out closes it by hand.
    if (!file) {
        ::close(_source.fd);
        _source.fd = -1;
        AUDIO_LOG("E", "AudioDecoder", 65, "(status != noErr) failed, message: sf_open FAILED, Error = %s",
                  _readFailed ? "the file could not be read" : sf_strerror(nullptr));
        return false;
    }
    // The signs are tested before the casts, as a negative count would turn into a huge unsigned
    // one.
    if (info.frames < 0 || info.samplerate <= 0 || info.channels <= 0 ||
        !checkShape(uint64_t(info.frames), uint32_t(info.samplerate), uint32_t(info.channels), path)) {
        sf_close(file);
        ::close(_source.fd);
        _source.fd = -1;
        return false;
    }
    _file = file;
    _channelCount = uint32_t(info.channels);
    // Two bytes per sample: 2 for mono, 4 for stereo.
    _bytesPerFrame = 2 * _channelCount;
    _sampleRate = uint32_t(info.samplerate);
    _totalFrames = uint64_t(info.frames);
    _opened = true;
    return true;
}

uint64_t AudioDecoder::read(uint64_t frames, char* buffer) {
    if (!_opened || !_file) {
        AUDIO_LOG("E", "AudioDecoder", 136, "(!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (frames == 0) {
        AUDIO_LOG("E", "AudioDecoder", 138, "(framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (frames == INVALID_FRAME_INDEX) {
        AUDIO_LOG("E", "AudioDecoder", 137,
                  "(framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX");
        return 0;
    }
    if (buffer == nullptr) {
        AUDIO_LOG("E", "AudioDecoder", 139, "(pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    // sf_count_t is signed 64-bit, so a larger count would turn negative in the cast.
    if (frames > uint64_t(INT64_MAX)) return 0;
    // Counts in frames, not samples: asking for 100 frames of stereo writes 200 shorts.
    sf_count_t got = sf_readf_short(_file, reinterpret_cast<short*>(buffer), sf_count_t(frames));
    // A short read alone is just the end of the file; it counts as a failure only if the source
    // also recorded an error.
    if (got < sf_count_t(frames) && _source.failed) _readFailed = true;
    return got > 0 ? uint64_t(got) : 0;
}

uint64_t AudioDecoder::readFixedFrames(uint64_t frames, char* buffer) {
    uint64_t done = 0;
    while (done < frames) {
        uint64_t got = read(frames - done, buffer + done * _bytesPerFrame);
        // read is virtual, so a count larger than asked is refused here; it would make done pass
        // frames.
        if (got == 0 || got > frames - done) break;
        done += got;
    }
    if (done < frames && buffer) {
        // If 60 of 100 stereo frames were read, bytes 240 to 399 are cleared. The return value
        // stays 60, so the caller can see the shortfall.
        std::memset(buffer + done * _bytesPerFrame, 0, (frames - done) * _bytesPerFrame);
    }
    return done;
}

bool AudioDecoder::seek(uint64_t frame) {
    if (!_opened || !_file) {
        AUDIO_LOG("E", "AudioDecoder", 179, "(!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frame == INVALID_FRAME_INDEX || frame > uint64_t(INT64_MAX)) {
        AUDIO_LOG("E", "AudioDecoder", 180,
                  "(frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX");
        return false;
    }
    // sf_seek returns the new position, or -1 on failure.
    return sf_seek(_file, sf_count_t(frame), SEEK_SET) >= 0;
}

// Can be called repeatedly, since the handle and descriptor are reset once closed. _readFailed is
// kept, so readFailed still answers afterwards.
void AudioDecoder::close() {
    if (_file) {
        // Comes before the descriptor is closed, as libsndfile may still use its callbacks until
        // then.
        sf_close(_file);
        _file = nullptr;
    }
    if (_source.fd >= 0) {
        ::close(_source.fd);
        _source.fd = -1;
    }
    _opened = false;
    _totalFrames = 0;
    _bytesPerFrame = 0;
    _sampleRate = 0;
    _channelCount = 0;
}

} // namespace engine
