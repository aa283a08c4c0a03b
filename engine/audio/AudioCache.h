#pragma once
// The decoded form of one audio file for the OpenAL back end: the whole file
// in one OpenAL buffer when its PCM is at most 1 MiB, else the first three
// 0.1 s chunks, from which a player starts while its own thread streams the
// rest. Filled once by a load task on a pool worker.
//
// Threads: made, given callbacks and destroyed on the engine thread; the load
// runs on a pool worker; play callbacks run on the load's thread or at once.
// Destruction never waits for a load that has not started: a queued load
// that finds its cache gone (or that the pool drops) ends without running.

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class AudioCache {
public:
    enum class State { IDLE = 0, LOADING = 1, READY = 2, FAILED = 3 };

    static constexpr uint64_t WHOLE_FILE_LIMIT = 1048576;
    static constexpr int QUEUEBUFFER_NUM = 3;

    // Shared between the cache and its queued load task, so that each side
    // knows whether the other is still coming.
    class LoadTicket {
    public:
        // Claimed by the task as it starts; false when the cache is gone or
        // the task was dropped.
        bool start();
        // The task was dropped (the pool ended or never existed); true when
        // it had not started.
        bool cancel();
        void finish();
        // Destruction side: true when the load never started (and now will
        // not); otherwise waits until the running load has finished.
        void settleForDestruction();
        bool finished() const;

    private:
        enum Phase { QUEUED, RUNNING, DONE, SKIPPED };
        mutable std::mutex _mutex;
        std::condition_variable _done;
        Phase _phase = QUEUED;
    };

    AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;
    ~AudioCache();

    // The work of the load task (pool worker).
    void readDataTask(uint32_t selfId);

    // The load task was dropped (engine thread): the cache fails, so that its
    // waiting players are retired and its load callbacks hear false.
    void failWithoutLoad();

    void addPlayCallback(const std::function<void()>& callback);
    void addLoadCallback(const std::function<void(bool)>& callback);

    State getState() const { return _state.load(); }
    // A failed load whose file could not be read (not one the decoder
    // refused): the engine drops such a cache at the next use of its file.
    bool failedUnread() const { return _state.load() == State::FAILED && _unread.load(); }
    bool isDestroyed() const { return *_destroyedFlag; }
    std::shared_ptr<std::atomic<bool>> destroyedFlag() const { return _destroyedFlag; }
    const std::shared_ptr<LoadTicket>& ticket() const { return _ticket; }

    // Set by the back end before the load is queued.
    std::string _fullPath;
    uint32_t _id;

    ALenum _alFormat = -1;
    uint32_t _sampleRate = 0;
    float _duration = 0.0f;
    uint64_t _totalFrames = 0;
    std::atomic<uint64_t> _framesDecoded{0};
    ALuint _alBuffer = 0;
    bool _hasBuffer = false;
    char* _pcm = nullptr; // kept only while OpenAL plays from it (static buffers)
    bool _pcmAllocated = false; // the load got as far as the whole-file PCM
    char* _queBuffers[QUEUEBUFFER_NUM] = {};
    uint32_t _queBufferSizes[QUEUEBUFFER_NUM] = {};
    uint32_t _queBufferFrames = 0;

private:
    void invokingPlayCallbacks();
    void invokingLoadCallbacks();
    void finishLoad();

    std::mutex _callbackMutex;
    std::vector<std::function<void()>> _playCallbacks;      // guarded by _callbackMutex
    std::vector<std::function<void(bool)>> _loadCallbacks;   // engine thread only
    std::atomic<State> _state{State::IDLE};
    std::atomic<bool> _unread{false};
    std::shared_ptr<std::atomic<bool>> _destroyedFlag;
    std::shared_ptr<LoadTicket> _ticket;
};

} // namespace engine
