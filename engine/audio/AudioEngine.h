#pragma once
// The static entry point through which scripts and the application play
// sound: the table of live audio instances, the admission rules (a global
// limit, a per-profile limit and a per-profile minimum delay), the OpenAL back
// end and the four-thread pool on which caches are loaded.
//
// Threads: every operation runs on the engine (main) thread. The back end
// reaches back through remove, addTask and posts to the engine thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {
class Clock;
}

namespace engine {

class AudioEngineImpl;

class AudioProfile {
public:
    std::string name;
    uint32_t maxInstances = 0; // 0: no limit
    double minDelay = 0.0;     // seconds; a rule only above 0.0001
};

class AudioEngine {
public:
    enum class AudioState { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;

    using FinishCallback = std::function<void(int, const std::string&)>;

    class ProfileGroup {
    public:
        AudioProfile profile; // first, so that a group's address is its profile's
        std::list<int> audioIds;
        double lastPlayTime = 0.0;
    };

    struct AudioInstanceInfo {
        std::string filePath; // by value: the path's entry may go while the record lives
        ProfileGroup* profileGroup = nullptr;
        float volume = 1.0f;
        bool loop = false;
        float duration = TIME_UNKNOWN;
        AudioState state = AudioState::INITIALIZING;
    };

    // A queued unit of pool work; `cancel` runs instead of `run` when the
    // pool drops the task (at end, or when there is no pool).
    struct Task {
        std::function<void()> run;
        std::function<void()> cancel;
    };

    class AudioTaskPool {
    public:
        explicit AudioTaskPool(int threads = 4);
        ~AudioTaskPool(); // finishes running tasks, cancels queued ones
        void addTask(Task task);
        // The workers that started (fewer than asked when the system refused threads).
        size_t workerCount() const { return _workers.size(); }

    private:
        std::vector<std::thread> _workers;
        std::list<Task> _tasks;
        std::mutex _queueMutex;
        std::condition_variable _taskCondition;
        bool _stop = false;
    };

    static bool lazyInit();
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void preload(const std::string& filePath, std::function<void(bool)> callback = nullptr);
    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();
    static void uncache(const std::string& filePath);
    static void uncacheAll();
    static float getDuration(int audioID);
    static bool setCurrentTime(int audioID, float sec);
    static float getCurrentTime(int audioID);
    static int getState(int audioID);
    static void setFinishCallback(int audioID, const FinishCallback& callback);
    static int getMaxAudioInstance();
    static bool setMaxAudioInstance(int maxInstances);
    static int getPlayingAudioCount();
    static AudioProfile* getProfile(int audioID);
    static AudioProfile* getProfile(const std::string& profileName);
    static AudioProfile* getDefaultProfile();
    static void setEnabled(bool isEnabled);
    static bool isEnabled();
    static void end();

    // Back end side.
    static void remove(int audioID);
    static void addTask(Task task);
    static void markPlaying(int audioID);
    static std::string pathOf(int audioID);

    // The clock of the minimum-delay rule and of the virtual output:
    // monotonic (a platform::SteadyClock unless the application sets its run
    // loop's clock or a test its own). Null restores the default.
    static void setClock(std::shared_ptr<const platform::Clock> clock);

    // Virtual output (headless runs on virtual time): the back ends made from
    // now on mix through OpenAL Soft's loopback device, and the mix advances
    // only when renderVirtualOutput is called, by exactly the samples of the
    // clock's time since the last call, so sounds play and end on that clock.
    static void setVirtualOutput(bool on);
    static bool isVirtualOutput();
    // Once a frame: renders the mix up to the clock's now. Nothing without a
    // back end mixing on virtual output.
    static void renderVirtualOutput();

    // Tests and tools only.
    static AudioEngineImpl* backEnd();

private:
    static double now();
};

} // namespace engine
