#pragma once
// One playing instance of the OpenAL back end: one source bound to one cache.
// A whole-file cache plays from its single buffer with OpenAL's looping; a
// streamed cache plays through three buffers of the player's own, refilled by
// a streaming thread that also loops, seeks and counts the time.
//
// Threads: created, configured, destroyed and deleted on the engine thread;
// play2d runs where the cache's play callbacks run (with the back end's
// players lock held); the streaming thread is the player's own.

#include "engine/audio/AudioCache.h"

#include <AL/al.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class AudioPlayer {
public:
    using FinishCallback = std::function<void(int, const std::string&)>;

    AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    ~AudioPlayer();

    void setCache(AudioCache* cache) { _cache = cache; }
    bool play2d();
    void destroy();
    bool setLoop(bool loop);
    bool setTime(float seconds);
    float getTime() const { return _currentTime.load(); }
    void wakeupStreamingThread();

    // Whether a stopped source means the sound has ended: a stream stops
    // early when it starves, and then its thread plays it again.
    bool hasPlayedOut() const { return !_streaming || _streamEnded.load(); }

    // Virtual output (engine thread): waits until a playing stream has queued
    // again every buffer that the mix finished with, or cannot (it ended, was
    // destroyed or is not playing); false when `deadline` came first.
    bool waitForStream(std::chrono::steady_clock::time_point deadline);

    // OpenAL's event thread: wakes the stream playing on the source, if any.
    // Its lock is a leaf, never held around an OpenAL call, so OpenAL's own
    // locks (held while it calls back) cannot close a cycle through ours.
    static void wakeStreamOfSource(ALuint source);

    // Tests only: called by every streaming thread before each refill pass.
    static void setStreamingHook(std::function<void()> hook);

    AudioCache* _cache = nullptr;
    std::atomic<float> _volume{1.0f};
    std::atomic<bool> _loop{false};
    FinishCallback _finishCallback;
    std::atomic<bool> _destroyed{false};
    std::atomic<bool> _removedByEngine{false};
    std::atomic<bool> _ready{false};
    ALuint _source = 0;
    std::atomic<bool> _streaming{false};
    const uint32_t _id;

private:
    void streamingThreadLoop(uint64_t startFrame);

    std::atomic<float> _currentTime{0.0f};
    ALuint _bufferIds[AudioCache::QUEUEBUFFER_NUM] = {};
    bool _hasBuffers = false;
    std::thread _streamThread;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _timeDirty{false};
    std::atomic<bool> _streamEnded{false};
    std::atomic<bool> _needWakeup{false};
    std::mutex _play2dMutex;
};

} // namespace engine
