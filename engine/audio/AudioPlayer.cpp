/*
 * Plays one cache on one OpenAL source. play2d either attaches the cache's single buffer or queues
 * the player's own buffers and starts streamingThreadLoop, which refills them until the data ends
 * or destroy is called. Atomic flags carry requests and results between the threads, and
 * _sleepMutex keeps destruction from overlapping the start and the restart of the source. A map
 * from source to player lets OpenAL's event thread wake the right stream. Source and cache must be
 * set before play2d and must outlive destroy, which joins the thread.
 */
#include "engine/foundation/StartThread.h"
#include "engine/audio/AudioPlayer.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioLog.h"

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

std::atomic<uint32_t> s_nextPlayerId{1};

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& streamingHook() {
    static std::function<void()> hook;
    return hook;
}

std::mutex& streamsMutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<ALuint, AudioPlayer*>& streams() {
    static std::unordered_map<ALuint, AudioPlayer*> map;
    return map;
}

// Copies the hook under the lock and calls the copy outside it, so a hook may itself call
// setStreamingHook without deadlock.
void runStreamingHook() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        hook = streamingHook();
    }
    if (hook) hook();
}

} // namespace

// The map lock is held through the wake-up. destroy needs the same lock to remove its entry, so
// the player found here cannot be deleted while it is being woken.
void AudioPlayer::wakeStreamOfSource(ALuint source) {
    std::lock_guard<std::mutex> lock(streamsMutex());
    auto it = streams().find(source);
    if (it != streams().end()) it->second->wakeupStreamingThread();
}

void AudioPlayer::setStreamingHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    streamingHook() = std::move(hook);
}

AudioPlayer::AudioPlayer() : _id(s_nextPlayerId.fetch_add(1)) {}

AudioPlayer::~AudioPlayer() {
    destroy();
    // destroy has already joined the thread and detached the queue; OpenAL refuses to delete a
    // buffer that is still attached to a source.
    if (_hasBuffers) {
        alDeleteBuffers(AudioCache::QUEUEBUFFER_NUM, _bufferIds);
        _hasBuffers = false;
    }
}

bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> playLock(_play2dMutex);
    auto fail = [this] {
        _removedByEngine = true;
        return false;
    };
    if (!_cache || _cache->getState() != AudioCache::State::READY) {
        AUDIO_LOG("E", "AudioPlayer", 157, "alBuffer isn't ready for play!");
        return fail();
    }
    // Clears an error left by earlier calls, so the checks below see only errors raised by this
    // start.
    alGetError();
    alSourcei(_source, AL_BUFFER, 0);
    alSourcef(_source, AL_PITCH, 1.0f);
    alSourcef(_source, AL_GAIN, _volume);
    alSourcei(_source, AL_LOOPING, AL_FALSE);

    // A cache with a chunk size is streamed. Its source keeps AL_LOOPING off, because OpenAL would
    // repeat the queued chunks instead of the whole file; the streaming thread does the looping.
    const bool streamed = _cache->_queBufferFrames > 0;
    if (!streamed) {
        if (_loop) alSourcei(_source, AL_LOOPING, AL_TRUE);
    } else {
        alGenBuffers(AudioCache::QUEUEBUFFER_NUM, _bufferIds);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            AUDIO_LOG("E", "AudioPlayer", 188, "%s:alGenBuffers error code:%x", "bool engine::AudioPlayer::play2d()",
                      error);
            return fail();
        }
        _hasBuffers = true;
        for (int i = 0; i < AudioCache::QUEUEBUFFER_NUM; ++i) {
            alBufferData(_bufferIds[i], _cache->_alFormat, _cache->_queBuffers[i], ALsizei(_cache->_queBufferSizes[i]),
                         ALsizei(_cache->_sampleRate));
        }
        _streaming = true;
    }

    {
        // destroy sets _destroyed under this same lock, so either the start sees the flag here and
        // fails, or queueing and playing are complete before destruction goes on.
        std::lock_guard<std::mutex> lock(_sleepMutex);
        if (_destroyed) return fail();
        if (streamed) {
            alSourceQueueBuffers(_source, AudioCache::QUEUEBUFFER_NUM, _bufferIds);
            // The stream goes on right after the three chunks the cache holds.
            const uint64_t start = uint64_t(_cache->_queBufferFrames) * AudioCache::QUEUEBUFFER_NUM;
            // With chunks of 4410 frames and three buffers, the thread's decoder starts at frame
            // 13230.
            if (!startThread(_streamThread, "audio streaming", [this, start] { streamingThreadLoop(start); })) {
                alSourcei(_source, AL_BUFFER, 0); // the queue goes: the buffers are deleted with the player
                return fail();
            }
            std::lock_guard<std::mutex> lock(streamsMutex());
            streams()[_source] = this;
        } else {
            alSourcei(_source, AL_BUFFER, ALint(_cache->_alBuffer));
        }
        alSourcePlay(_source);
    }
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        AUDIO_LOG("E", "AudioPlayer", 217, "%s:alSourcePlay error code:%x", "bool engine::AudioPlayer::play2d()", error);
        return fail();
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    _ready = true;
    return true;
}

void AudioPlayer::streamingThreadLoop(uint64_t startFrame) {
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::create();
    const uint32_t chunkFrames = _cache->_queBufferFrames;
    std::vector<char> buffer;
    // If opening or seeking fails, the loop is skipped and _streamEnded is set at the bottom, so
    // hasPlayedOut does not wait for a refill that will not come.
    bool ok = decoder && decoder->open(_cache->_fullPath.c_str()) && chunkFrames > 0;
    if (ok) {
        buffer.assign(size_t(chunkFrames) * decoder->getBytesPerFrame(), 0);
        if (startFrame != 0 && !decoder->seek(startFrame)) ok = false;
    }
    const float duration = _cache->_duration;
    while (ok && !_destroyed) {
        runStreamingHook();
        bool ended = false;
        ALint state = 0;
        alGetSourcei(_source, AL_SOURCE_STATE, &state);
        // A stopped source that has not reached the end starved: refill it
        // and play it again.
        if (state == AL_PLAYING || state == AL_STOPPED) {
            ALint processed = 0;
            alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
            bool queued = false;
            while (processed-- > 0 && !_destroyed) {
                // A requested seek replaces the time step for this chunk: 2.5 s at 44100 Hz seeks
                // to frame 110250. Chunks already queued still play first.
                if (_timeDirty.exchange(false)) {
                    decoder->seek(uint64_t(double(_currentTime.load()) * decoder->getSampleRate()));
                } else {
                    // Each refilled buffer moves the reported time on by 0.1 s. With a duration of
                    // 10 s, 9.95 becomes 0 when looping and stays at 10 otherwise.
                    float time = _currentTime.load() + 0.1f;
                    if (time > duration) time = _loop ? 0.0f : duration;
                    _currentTime = time;
                }
                uint64_t frames = decoder->readFixedFrames(chunkFrames, buffer.data());
                // At the end of the data a loop rewinds and reads once more. A second empty read
                // ends the stream, so a file that yields no frames cannot spin here.
                if (frames == 0) {
                    if (_loop) {
                        decoder->seek(0);
                        frames = decoder->readFixedFrames(chunkFrames, buffer.data());
                    }
                    if (frames == 0) {
                        ended = true;
                        break;
                    }
                }
                ALuint bid = 0;
                // Unqueued only once new data is decoded, so at the end of the sound the finished
                // buffer simply stays on the queue.
                alSourceUnqueueBuffers(_source, 1, &bid);
                alBufferData(bid, _cache->_alFormat, buffer.data(), ALsizei(frames * decoder->getBytesPerFrame()),
                             ALsizei(decoder->getSampleRate()));
                alSourceQueueBuffers(_source, 1, &bid);
                queued = true;
            }
            if (state == AL_STOPPED && queued && !_destroyed) {
                // Checked again under the lock, so a starved source is not restarted after destroy
                // has set the flag.
                std::lock_guard<std::mutex> lock(_sleepMutex);
                if (!_destroyed) alSourcePlay(_source);
            }
        }
        std::unique_lock<std::mutex> lock(_sleepMutex);
        if (_destroyed || ended) {
            if (ended) _streamEnded = true;
            break;
        }
        // A wake-up requested during the refill pass skips the sleep. The 75 ms limit bounds the
        // delay when no notification reaches the wait.
        if (!_needWakeup) _sleepCondition.wait_for(lock, std::chrono::milliseconds(75));
        _needWakeup = false;
    }
    if (!ok) _streamEnded = true;
    if (decoder) decoder->close();
}

// Only records the wish: the streaming thread reads it at the end of the data, and AL_LOOPING of a
// source already started is not touched here.
bool AudioPlayer::setLoop(bool loop) {
    if (_destroyed) return false;
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float seconds) {
    // The comparisons are written negated so that NaN is refused too; accepted times run from 0 up
    // to, but not including, the duration.
    if (_destroyed || !(seconds >= 0.0f) || !_cache || !(seconds < _cache->_duration)) return false;
    // The time is stored before the flag, so a thread that sees the flag reads the new time.
    _currentTime = seconds;
    _timeDirty = true;
    return true;
}

bool AudioPlayer::waitForStream(std::chrono::steady_clock::time_point deadline) {
    if (!_streaming || !_ready) return true;
    for (;;) {
        if (_destroyed || _streamEnded) return true;
        ALint state = 0;
        ALint processed = 0;
        alGetSourcei(_source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) return true;
        alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
        if (processed <= 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Without this the thread could sleep on for up to 75 ms while the mix waits.
        wakeupStreamingThread();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void AudioPlayer::wakeupStreamingThread() {
    _needWakeup = true;
    _sleepCondition.notify_all();
}

// Safe to call twice, as the second call returns at the flag. The order matters: set the flag, let
// a running play2d finish, leave the map, join the thread, and only then stop the source, which
// the thread uses until it ends.
void AudioPlayer::destroy() {
    {
        std::lock_guard<std::mutex> lock(_sleepMutex);
        if (_destroyed) return;
        _destroyed = true;
    }
    // A start in progress on another thread ends first; one that has not
    // begun sees _destroyed and fails.
    { std::lock_guard<std::mutex> wait(_play2dMutex); }
    {
        std::lock_guard<std::mutex> lock(streamsMutex());
        auto it = streams().find(_source);
        if (it != streams().end() && it->second == this) streams().erase(it);
    }
    if (_streamThread.joinable()) {
        wakeupStreamingThread();
        _streamThread.join();
    }
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    _removedByEngine = true;
    _ready = false;
}

} // namespace engine
