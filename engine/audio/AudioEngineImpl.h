#pragma once
// The OpenAL back end behind AudioEngine: device and context, 24 sources
// with a free list, one cache per path, one player per audio id, and a 0.05 s
// update on the engine scheduler that retires finished and failed players
// and runs their finish callbacks.
//
// Threads: engine thread, except _play2d (where the cache's play callbacks
// run) and the OpenAL event callback (OpenAL's event thread), which take
// _playersMutex.

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/foundation/Ref.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler;
class AudioSessionHandler;

class AudioEngineImpl : public Ref {
public:
    static constexpr int MAX_AUDIOINSTANCES = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    // Opens the device and context and makes the sources. With
    // virtualOutput, the device is OpenAL Soft's loopback device, mixed only
    // by renderUntil, from the clock time `now` (seconds) on; without the
    // loopback extension the default device is used, with a log line.
    bool init(bool virtualOutput = false, double now = 0.0);
    AudioCache* preload(const std::string& filePath, std::function<void(bool)> callback);
    int play2d(const std::string& filePath, bool loop, float volume);
    void _play2d(AudioCache* cache, int audioID);
    void update(float dt);

    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void stopAll();
    float getDuration(int audioID);
    float getCurrentTime(int audioID);
    bool setCurrentTime(int audioID, float time);
    void setFinishCallback(int audioID, const AudioEngine::FinishCallback& callback);
    void uncache(const std::string& filePath);
    void uncacheAll();
    // Whether the file's cache failed because its file could not be read
    // (the facade then drops it before the next use).
    bool cacheFailedUnread(const std::string& filePath) {
        AudioCache* cache = cacheOf(filePath);
        return cache && cache->failedUnread();
    }

    // Arms the update timer when players live and it is not armed (a restart
    // removes every timer).
    void ensureUpdateScheduled();

    // Virtual output: renders the mix up to the clock time `now` (seconds),
    // exactly the samples of the time since the last call. Streams are given
    // the time to queue what the mix finished with before each step, so they
    // play on as they would in real time. Engine thread.
    bool mixesOnVirtualTime() const { return _render != nullptr; }
    void renderUntil(double now);
    static constexpr int VIRTUAL_OUTPUT_RATE = 44100;

    // The audio session's interruption (tests and the shell's stand-in).
    static void interruptionBegan();
    static void interruptionEnded();

    // Tests only: how init opens its device (for instance OpenAL Soft's
    // loopback device) and the attributes of its context. Empty: the default
    // device, no attributes.
    struct DeviceChoice {
        std::function<ALCdevice*()> open;
        std::vector<ALCint> contextAttributes;
    };
    static void setDeviceChoice(DeviceChoice choice);

    // Tests only.
    ALuint sourceOf(int audioID);
    AudioPlayer* playerOf(int audioID);
    AudioCache* cacheOf(const std::string& filePath);
    const std::list<ALuint>& freeSources() const { return _freeSources; }
    bool isUpdateScheduled() const;
    static ALCdevice* device();
    bool usesSourceEvents() const { return _eventsEnabled; }

    // OpenAL's thread: a source has finished with a buffer; wakes its stream.
    static void onBuffersProcessed(ALuint source);

private:

    ALuint _sources[MAX_AUDIOINSTANCES] = {};
    bool _sourcesMade = false;
    std::list<ALuint> _freeSources;
    std::unordered_map<std::string, AudioCache> _caches;
    std::unordered_map<int, AudioPlayer*> _players;
    std::mutex _playersMutex;
    bool _needsUpdateSchedule = true;
    int _nextAudioId = 0;
    std::shared_ptr<Scheduler> _scheduler;
    std::unique_ptr<AudioSessionHandler> _sessionHandler;
    bool _eventsEnabled = false;
    uint64_t _generation;

    // Virtual output.
    void (*_render)(ALCdevice*, ALCvoid*, ALCsizei) = nullptr;
    double _mixStart = 0.0;      // clock seconds at frame 0 of the mix
    uint64_t _framesMixed = 0;
    std::vector<int16_t> _mixScratch;
    bool _streamLagLogged = false;
};

} // namespace engine
