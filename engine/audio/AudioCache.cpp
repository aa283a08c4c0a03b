/*
 * Loads one audio file on a worker thread and tells waiting players and listeners how it went. The
 * load checks the file's shape, then either fills a few stream chunks or decodes the whole file
 * into one OpenAL buffer. Success sets READY; every other way out leaves the state as it was, and
 * the common ending turns that into FAILED. Play callbacks then run on the loading thread, while
 * load callbacks are posted to the engine thread. The shared ticket and destroyed flag let the
 * cache be destroyed while a load is queued, running or finished.
 */
#include "engine/audio/AudioCache.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioLog.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"

#include <AL/alc.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// Atomic, so caches get distinct ids whichever threads make them.
std::atomic<uint32_t> s_nextCacheId{1};

using BufferDataStaticProc = void (*)(ALuint buffer, ALenum format, ALvoid* data, ALsizei size, ALsizei freq);

// Looked up once; OpenAL Soft has no such extension, so the copying path runs.
BufferDataStaticProc bufferDataStatic() {
    static BufferDataStaticProc proc =
        reinterpret_cast<BufferDataStaticProc>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
    return proc;
}

} // namespace

// ---- LoadTicket ---------------------------------------------------------------

bool AudioCache::LoadTicket::start() {
    // start, cancel and settleForDestruction all test for QUEUED under this mutex, so only one of
    // them can take the ticket out of that phase.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_phase != QUEUED) return false;
    _phase = RUNNING;
    return true;
}

bool AudioCache::LoadTicket::cancel() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_phase != QUEUED) return false;
    _phase = SKIPPED;
    return true;
}

// Must come after the task's last use of the cache: once the phase is DONE, a waiting destructor
// goes on to free the cache's memory.
void AudioCache::LoadTicket::finish() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _phase = DONE;
    }
    _done.notify_all();
}

void AudioCache::LoadTicket::settleForDestruction() {
    std::unique_lock<std::mutex> lock(_mutex);
    if (_phase == QUEUED) {
        _phase = SKIPPED;
        return;
    }
    // Testing the phase under the lock means a finish that came just before the wait is not
    // missed. DONE and SKIPPED pass at once.
    _done.wait(lock, [this] { return _phase != RUNNING; });
}

bool AudioCache::LoadTicket::finished() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _phase == DONE || _phase == SKIPPED;
}

// ---- AudioCache ----------------------------------------------------------------

AudioCache::AudioCache()
    : _id(s_nextCacheId.fetch_add(1)),
      _destroyedFlag(std::make_shared<std::atomic<bool>>(false)),
      _ticket(std::make_shared<LoadTicket>()) {}

AudioCache::~AudioCache() {
    *_destroyedFlag = true;
    // The flag is already set, so a running load gives up at its next isDestroyed check. Nothing
    // below may be freed before this returns, since the load writes the same fields.
    _ticket->settleForDestruction();
    if (_pcmAllocated && _state != State::READY) {
        AUDIO_LOG("W", "AudioCache", 167, "AudioCache (%p), id=%u, buffer isn't ready, state=%d", static_cast<void*>(this),
                  _id, int(_state.load()));
    }
    // Still set only after a successful load, because finishLoad deletes the buffer of a failed
    // one.
    if (_hasBuffer) {
        if (alIsBuffer(_alBuffer)) alDeleteBuffers(1, &_alBuffer);
        _hasBuffer = false;
    }
    // OpenAL no longer reads the PCM once its buffer is gone.
    free(_pcm);
    _pcm = nullptr;
    for (char*& buffer : _queBuffers) {
        free(buffer);
        buffer = nullptr;
    }
}

// Runs once, on the worker. The parameter is not used.
void AudioCache::readDataTask(uint32_t) {
    _state = State::LOADING;
    const char* path = _fullPath.c_str();
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::create();
    // A loop that runs once, so that each break leads to the shared ending, which closes the
    // decoder and reports the result.
    do {
        if (!decoder || !decoder->open(path)) break;
        const uint64_t frames = decoder->getTotalFrames();
        const uint32_t bytesPerFrame = decoder->getBytesPerFrame();
        const uint32_t rate = decoder->getSampleRate();
        const uint32_t channels = decoder->getChannelCount();
        // The AL formats below are 16-bit, so a frame must be 2 bytes per channel; a decoder from
        // an installed factory could report something else.
        if (!AudioDecoder::checkShape(frames, rate, channels, path) || bytesPerFrame != 2 * channels) break;

        _alFormat = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        _sampleRate = rate;
        _duration = float(double(frames) / double(rate));
        _totalFrames = frames;
        // Needs 64 bits: an hour of stereo at 192000 Hz is 691,200,000 frames, or 2,764,800,000
        // bytes.
        uint64_t pcmSize = frames * bytesPerFrame;

        // For 44100 Hz stereo, at 176,400 bytes a second, the limit falls at about 5.9 seconds.
        if (pcmSize > WHOLE_FILE_LIMIT) {
            // At 44100 Hz a chunk is 4410 frames, 17,640 bytes in stereo. A rate below 10 Hz
            // rounds down to 0 frames and fails the load.
            _queBufferFrames = uint32_t(double(rate) * 0.1);
            if (_queBufferFrames == 0) {
                AUDIO_LOG("E", "AudioCache", 318, "(_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
                break;
            }
            bool allocated = true;
            for (int i = 0; i < QUEUEBUFFER_NUM; ++i) {
                const size_t size = size_t(_queBufferFrames) * bytesPerFrame;
                // If a later chunk can't be allocated, the earlier ones stay in the array for the
                // destructor to free.
                _queBuffers[i] = static_cast<char*>(malloc(size));
                if (!_queBuffers[i]) {
                    allocated = false;
                    break;
                }
                _queBufferSizes[i] = uint32_t(size);
                // Each read goes on where the last one stopped, so the chunks hold the first 0.3
                // seconds in order.
                decoder->readFixedFrames(_queBufferFrames, _queBuffers[i]);
            }
            if (!allocated) {
                AUDIO_LOG("E", "AudioCache", 320, "out of memory for the stream chunks of %s", path);
                break;
            }
            _state = State::READY;
            break;
        }

        // The reported length can be short (some MP3 headers): read on past it.
        const uint64_t step = std::max<uint64_t>(1, std::min<uint64_t>(frames, uint64_t(double(rate) * 0.1 * 3.0)));
        // Goes to the reported end, so that the loop below collects only frames the header did not
        // count.
        if (!decoder->seek(frames)) {
            AUDIO_LOG("E", "AudioCache", 227,
                      "(!decoder.seek(totalFrames)) failed, message: AudioDecoder::seek(%llu) error",
                      static_cast<unsigned long long>(frames));
            break;
        }
        std::vector<char> extra;
        // Room for 0.3 seconds (13,230 frames at 44100 Hz), or for the reported length if that is
        // shorter. The step is at least 1, as a read of 0 frames is refused.
        std::vector<char> chunk(size_t(step) * bytesPerFrame);
        uint64_t extraFrames = 0;
        bool tooLong = false;
        while (uint64_t got = decoder->read(step, chunk.data())) {
            // Checks the length so far, extra frames included, against the duration cap, so a
            // header that reports too little can't make the extra data grow without limit.
            if (!AudioDecoder::checkShape(frames + extraFrames + got, rate, channels, path)) {
                tooLong = true;
                break;
            }
            extra.insert(extra.end(), chunk.begin(), chunk.begin() + ptrdiff_t(got * bytesPerFrame));
            extraFrames += got;
        }
        if (tooLong) break;
        const uint64_t allFrames = frames + extraFrames;
        pcmSize = allFrames * bytesPerFrame;
        // OpenAL takes the size as ALsizei, a signed int.
        if (pcmSize > uint64_t(INT_MAX)) {
            AUDIO_LOG("E", "AudioCache", 250, "PCM of %s too large: %llu bytes", path,
                      static_cast<unsigned long long>(pcmSize));
            break;
        }
        _totalFrames = allFrames;
        if (!decoder->seek(0)) {
            AUDIO_LOG("E", "AudioCache", 259, "(!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
            break;
        }
        char* pcm = static_cast<char*>(calloc(1, size_t(pcmSize)));
        if (!pcm) {
            AUDIO_LOG("E", "AudioCache", 262, "out of memory for the PCM of %s", path);
            break;
        }
        _pcmAllocated = true;
        // The extra frames go behind the reported ones, whose place is filled further down. With
        // 1000 reported stereo frames, the extra data starts at byte 4000.
        if (extraFrames) std::memcpy(pcm + frames * bytesPerFrame, extra.data(), extra.size());

        // Clears any earlier error, so that the check after alGenBuffers sees only its own.
        alGetError();
        alGenBuffers(1, &_alBuffer);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            AUDIO_LOG("E", "AudioCache", 272, "%s: attaching audio to buffer fail: %x",
                      "void engine::AudioCache::readDataTask(unsigned int)", error);
            free(pcm);
            break;
        }
        _hasBuffer = true;
        // The PCM still belongs to this function here and must be freed by hand; finishLoad
        // deletes the AL buffer.
        if (isDestroyed()) {
            free(pcm);
            break;
        }

        // Whole before anyone plays it, with static buffers too: a read that
        // fails part way fails the load (never silence in its place), and a
        // player that started early could not be taken back.
        decoder->readFixedFrames(frames, pcm);
        if (decoder->readFailed()) {
            free(pcm);
            break;
        }
        if (BufferDataStaticProc attach = bufferDataStatic()) {
            // OpenAL plays from our memory, freed with the cache.
            _pcm = pcm;
            attach(_alBuffer, _alFormat, _pcm, ALsizei(pcmSize), ALsizei(rate));
            error = alGetError();
        } else {
            alBufferData(_alBuffer, _alFormat, pcm, ALsizei(pcmSize), ALsizei(rate));
            error = alGetError();
            free(pcm);
        }
        // With a static buffer the PCM already belongs to _pcm, and the destructor frees it.
        if (error != AL_NO_ERROR) {
            AUDIO_LOG("E", "AudioCache", 272, "%s: attaching audio to buffer fail: %x",
                      "void engine::AudioCache::readDataTask(unsigned int)", error);
            break;
        }
        _framesDecoded = allFrames;
        if (isDestroyed()) break;
        // Set last, so a thread that sees READY also sees the format, sizes and buffer written
        // before it.
        _state = State::READY;
    } while (false);

    if (decoder) {
        // Stored before finishLoad sets FAILED, so failedUnread never sees that state with an old
        // value here.
        _unread = decoder->readFailed();
        decoder->close();
    }
    finishLoad();
}

// The state is still IDLE, which finishLoad turns into FAILED.
void AudioCache::failWithoutLoad() { finishLoad(); }

void AudioCache::finishLoad() {
    {
        // The final state is set under the callback lock, so a play callback
        // added meanwhile either waits in the list that runs now or runs at once.
        std::lock_guard<std::mutex> lock(_callbackMutex);
        // Covers both a load that stopped early, still LOADING, and one that never ran.
        if (_state != State::READY) {
            _state = State::FAILED;
            if (_hasBuffer) {
                if (alIsBuffer(_alBuffer)) alDeleteBuffers(1, &_alBuffer);
                _hasBuffer = false;
            }
        }
    }
    invokingPlayCallbacks();
    invokingLoadCallbacks();
}

void AudioCache::invokingPlayCallbacks() {
    // Callbacks run with the lock held, so a play callback must not call addPlayCallback on this
    // cache: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(_callbackMutex);
    for (auto& callback : _playCallbacks) callback();
    _playCallbacks.clear();
}

void AudioCache::invokingLoadCallbacks() {
    if (isDestroyed()) return;
    std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
    // Without a scheduler the load callbacks are not called.
    if (!scheduler) return;
    std::shared_ptr<std::atomic<bool>> flag = _destroyedFlag;
    AudioCache* self = this;
    // The lambda holds its own share of the flag, which therefore outlives the cache. Destruction
    // happens on the engine thread too, so it can't come between the flag test and the swap.
    scheduler->performFunctionInEngineThread([flag, self] {
        if (*flag) return;
        // A callback may uncache this very cache: work on a moved-out list.
        std::vector<std::function<void(bool)>> callbacks;
        callbacks.swap(self->_loadCallbacks);
        const bool ready = self->_state == State::READY;
        for (auto& callback : callbacks) callback(ready);
    });
}

void AudioCache::addPlayCallback(const std::function<void()>& callback) {
    std::lock_guard<std::mutex> lock(_callbackMutex);
    // The callback gets no result and also runs for FAILED, so it has to ask the cache for its
    // state.
    switch (_state.load()) {
    case State::IDLE:
    case State::LOADING:
        _playCallbacks.push_back(callback);
        break;
    case State::READY:
    case State::FAILED:
        callback();
        break;
    }
}

void AudioCache::addLoadCallback(const std::function<void(bool)>& callback) {
    // Needs no lock: the load sets its final state before it posts to this thread, so a callback
    // added here while LOADING was still seen is in the list when the posted function runs.
    switch (_state.load()) {
    case State::IDLE:
    case State::LOADING:
        _loadCallbacks.push_back(callback);
        break;
    case State::READY:
        callback(true);
        break;
    case State::FAILED:
        callback(false);
        break;
    }
}

} // namespace engine
