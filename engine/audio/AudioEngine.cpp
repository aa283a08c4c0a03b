/*
 * Admits or refuses sounds, keeps one record for each live instance and hands accepted work to the
 * back end. The static functions share a single FacadeState, so an id must leave the instance
 * table, its path's list and its profile group together; remove does that for one id. The back end
 * and the pool are made at first use by lazyInit and taken down by end, after which a later use
 * makes them again. Loads queued through addTask run on the pool's workers, while the tables have
 * no lock and rely on being used from one thread.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/AudioEngineImpl.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StartThread.h"
#include "platform/runloop/Clock.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {

// Three views of the same ids: instances holds the records, pathInstances lets uncache find the
// users of a file, and the groups hold the ids counted against a profile's limit.
struct FacadeState {
    std::unordered_map<int, AudioEngine::AudioInstanceInfo> instances;
    std::unordered_map<std::string, std::list<int>> pathInstances;
    // Records keep raw pointers to these groups. An unordered_map does not move its elements when
    // it grows, and no code here erases a group, so the pointers stay valid.
    std::unordered_map<std::string, AudioEngine::ProfileGroup> profileGroups;
    // Lives for the process: script objects of the default profile point at it.
    AudioEngine::ProfileGroup* defaultProfileGroup = nullptr;
    // Null until lazyInit succeeds and again after end. A record is made only after a back end
    // accepted the sound, so functions that found an id use impl without a check.
    AudioEngineImpl* impl = nullptr;
    // May be null while impl is set; addTask then cancels the task instead of queuing it.
    AudioEngine::AudioTaskPool* taskPool = nullptr;
    int maxInstances = 24;
    bool enabled = true;
    bool virtualOutput = false;
    // Filled by now() when it is null, so setting a null clock brings the steady clock back at the
    // next reading.
    std::shared_ptr<const platform::Clock> clock;
};

// The state is allocated once and not deleted, so it stays usable while other static objects are
// destroyed at exit.
FacadeState& state() {
    static FacadeState* s = [] {
        auto* st = new FacadeState;
        st->instances.max_load_factor(1.0f);
        st->pathInstances.max_load_factor(1.0f);
        st->profileGroups.max_load_factor(1.0f);
        return st;
    }();
    return *s;
}

// The highest limit setMaxAudioInstance accepts.
constexpr int MAX_INSTANCES = 24;
// Serves two tests in play2d: a smaller minDelay is no rule, and a lastPlayTime not above it
// counts as never played.
constexpr double MIN_DELAY_EPSILON = 0.0001;

} // namespace

// ---- AudioTaskPool ----------------------------------------------------------------

AudioEngine::AudioTaskPool::AudioTaskPool(int threads) {
    for (int i = 0; i < threads; ++i) {
        std::thread worker;
        // A pool with fewer workers than asked still works; one without any
        // is dropped by lazyInit and made again at the next use.
        if (!startThread(worker, "the audio pool", [this] {
            // Each worker repeats this until the pool stops: take one task under the lock, then
            // run it without the lock.
            for (;;) {
                Task task;
                {
                    std::unique_lock<std::mutex> lock(_queueMutex);
                    // The predicate is tested again after each wake, so a spurious wake, or a task
                    // another worker has already taken, just sends this one back to waiting.
                    _taskCondition.wait(lock, [this] { return _stop || !_tasks.empty(); });
                    // Stopping comes before the queue: a worker that sees _stop takes no more
                    // work, and the destructor cancels what was queued.
                    if (_stop) return;
                    task = std::move(_tasks.front());
                    _tasks.pop_front();
                }
                // The lock is released by now, so a long decode does not keep other workers from
                // the queue or addTask from adding to it.
                if (task.run) task.run();
            }
        }))
            break;
        _workers.push_back(std::move(worker));
    }
}

// Stops the workers, waits for the running tasks, then cancels the queued ones on the calling
// thread. The flag and the swap share one lock, so each task is either run by a worker or
// cancelled here, not both.
AudioEngine::AudioTaskPool::~AudioTaskPool() {
    std::list<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        dropped.swap(_tasks);
    }
    _taskCondition.notify_all();
    for (auto& worker : _workers) {
        if (worker.joinable()) worker.join();
    }
    // Cancels come after the joins and outside the lock, so no worker is running beside them and a
    // cancel function does not hold up the queue's mutex.
    for (auto& task : dropped) {
        if (task.cancel) task.cancel();
    }
}

void AudioEngine::AudioTaskPool::addTask(Task task) {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _tasks.push_back(std::move(task));
    }
    _taskCondition.notify_one();
}

// ---- AudioEngine ------------------------------------------------------------------------

void AudioEngine::setClock(std::shared_ptr<const platform::Clock> clock) { state().clock = std::move(clock); }

double AudioEngine::now() {
    FacadeState& s = state();
    if (!s.clock) s.clock = std::make_shared<platform::SteadyClock>();
    return s.clock->nowSeconds();
}

AudioEngineImpl* AudioEngine::backEnd() { return state().impl; }

void AudioEngine::setVirtualOutput(bool on) { state().virtualOutput = on; }

bool AudioEngine::isVirtualOutput() { return state().virtualOutput; }

// Does nothing on a back end that plays in real time, so it can be called each frame whatever the
// output is.
void AudioEngine::renderVirtualOutput() {
    FacadeState& s = state();
    if (s.impl && s.impl->mixesOnVirtualTime()) s.impl->renderUntil(now());
}

// Makes whatever is missing of the back end and the pool. The result speaks for the back end only:
// it is true even when no pool could be made, and the pool is tried again at the next call.
bool AudioEngine::lazyInit() {
    FacadeState& s = state();
    if (!s.impl) {
        auto* impl = new (std::nothrow) AudioEngineImpl();
        if (!impl) return false;
        // The current time becomes the zero point of a virtual mix. If init fails, s.impl stays
        // null and the next call starts over with a new object.
        if (!impl->init(s.virtualOutput, now())) {
            impl->release();
            return false;
        }
        s.impl = impl;
    }
    if (!s.taskPool) {
        s.taskPool = new (std::nothrow) AudioTaskPool(4);
        if (s.taskPool && s.taskPool->workerCount() == 0) {
            delete s.taskPool;
            s.taskPool = nullptr;
        }
    }
    return true;
}

// Runs the cheap refusals first, then the global limit, the profile's limit and the minimum delay,
// and asks the back end last. A refused sound leaves no record and does not move the group's
// lastPlayTime.
int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    FacadeState& s = state();
    if (!s.enabled) return INVALID_AUDIO_ID;
    if (!lazyInit()) return INVALID_AUDIO_ID;
    if (!FileUtils::getInstance()->isFileExist(filePath)) return INVALID_AUDIO_ID;
    // A load that failed on a read that may pass is made again.
    if (s.impl->cacheFailedUnread(filePath)) uncache(filePath);

    ProfileGroup* group = nullptr;
    // The default profile is recognised by its address, not its name. Any other profile is found
    // by name and its values are copied over the group's, so playing "ui" with limit 2 and later
    // with limit 5 leaves one group whose limit is 5. Without a profile the default group is used,
    // which is null until getDefaultProfile has made it.
    if (profile && (!s.defaultProfileGroup || profile != &s.defaultProfileGroup->profile)) {
        group = &s.profileGroups[profile->name];
        group->profile = *profile;
    } else {
        group = s.defaultProfileGroup;
    }

    // Paused and still loading sounds count too, since they have records.
    if (int(s.instances.size()) >= s.maxInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (group) {
        // With a limit of 2 and two ids in the group, a third play is refused until one of them is
        // removed.
        if (group->profile.maxInstances != 0 && group->audioIds.size() >= group->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (group->profile.minDelay > MIN_DELAY_EPSILON) {
            const double t = now();
            // The bound is inclusive: with minDelay 0.5 and the last play at 10.0, a play at 10.5
            // is refused and one at 10.6 goes on.
            if (group->lastPlayTime > MIN_DELAY_EPSILON && t - group->lastPlayTime <= group->profile.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }

    volume = std::clamp(volume, 0.0f, 1.0f);
    const int id = s.impl->play2d(filePath, loop, volume);
    if (id == INVALID_AUDIO_ID) return INVALID_AUDIO_ID;

    s.pathInstances[filePath].push_back(id);
    AudioInstanceInfo& info = s.instances[id];
    info = AudioInstanceInfo{};
    info.filePath = filePath;
    info.volume = volume;
    info.loop = loop;
    if (group) {
        // Set only once the back end has accepted the sound, so refused attempts do not prolong
        // the delay.
        group->lastPlayTime = now();
        group->audioIds.push_back(id);
    }
    info.profileGroup = group;
    return id;
}

// Refusals made here answer the callback with false before this function returns; otherwise the
// callback goes to the back end with the load. Callers must cope with both.
void AudioEngine::preload(const std::string& filePath, std::function<void(bool)> callback) {
    FacadeState& s = state();
    if (!s.enabled) {
        if (callback) callback(false);
        return;
    }
    lazyInit();
    if (!s.impl) {
        if (callback) callback(false);
        return;
    }
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        if (callback) callback(false);
        return;
    }
    if (s.impl->cacheFailedUnread(filePath)) uncache(filePath);
    s.impl->preload(filePath, std::move(callback));
}

void AudioEngine::setLoop(int audioID, bool loop) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end() || it->second.loop == loop) return;
    s.impl->setLoop(audioID, loop);
    it->second.loop = loop;
}

bool AudioEngine::isLoop(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end()) {
        log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
        return false;
    }
    return it->second.loop;
}

void AudioEngine::setVolume(int audioID, float volume) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end()) return;
    // Clamping comes before the comparison, so asking for 1.5 on a sound already at 1.0 is no
    // change and does not reach the back end.
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (it->second.volume == volume) return;
    s.impl->setVolume(audioID, volume);
    it->second.volume = volume;
}

float AudioEngine::getVolume(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end()) {
        log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
        return 0.0f;
    }
    return it->second.volume;
}

void AudioEngine::pause(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    // Only a PLAYING sound can be paused; one still INITIALIZING is left as it is.
    if (it == s.instances.end() || it->second.state != AudioState::PLAYING) return;
    s.impl->pause(audioID);
    it->second.state = AudioState::PAUSED;
}

void AudioEngine::pauseAll() {
    FacadeState& s = state();
    for (auto& [id, info] : s.instances) {
        if (info.state == AudioState::PLAYING) {
            s.impl->pause(id);
            info.state = AudioState::PAUSED;
        }
    }
}

void AudioEngine::resume(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    // Only PAUSED sounds go on, so calling this on a playing sound does not reach the back end,
    // where a second alSourcePlay would restart it.
    if (it == s.instances.end() || it->second.state != AudioState::PAUSED) return;
    s.impl->resume(audioID);
    it->second.state = AudioState::PLAYING;
}

void AudioEngine::resumeAll() {
    FacadeState& s = state();
    for (auto& [id, info] : s.instances) {
        if (info.state == AudioState::PAUSED) {
            s.impl->resume(id);
            info.state = AudioState::PLAYING;
        }
    }
}

void AudioEngine::stop(int audioID) {
    FacadeState& s = state();
    if (s.instances.find(audioID) == s.instances.end()) return;
    s.impl->stop(audioID);
    // The back end's stop runs an update that may already have removed the record; remove then
    // finds nothing and returns.
    remove(audioID);
}

// Takes the id out of its group and its path's list before erasing the record, because both are
// found through the record. Unknown ids are ignored, so calling it twice does no harm. The path's
// entry stays, possibly with an empty list, until uncache or stopAll drops it.
void AudioEngine::remove(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end()) return;
    if (it->second.profileGroup) it->second.profileGroup->audioIds.remove(audioID);
    auto path = s.pathInstances.find(it->second.filePath);
    if (path != s.pathInstances.end()) path->second.remove(audioID);
    s.instances.erase(it);
}

void AudioEngine::stopAll() {
    FacadeState& s = state();
    if (!s.impl) return;
    s.impl->stopAll();
    // Groups outlive the instances, so ids left in them would go on counting against the profile's
    // limit.
    for (auto& [id, info] : s.instances) {
        if (info.profileGroup) info.profileGroup->audioIds.remove(id);
    }
    s.pathInstances.clear();
    s.instances.clear();
}

// Stops the sounds using the path before the back end drops its cache, because their players point
// into that cache. With ids 3 and 4 live, the first pass stops both, and the second finds nothing
// live, erases the entry and ends the loop.
void AudioEngine::uncache(const std::string& filePath) {
    FacadeState& s = state();
    // Stopping can run other instances' finish callbacks, which may play this
    // path again: repeat until no live instance uses it.
    for (;;) {
        auto entry = s.pathInstances.find(filePath);
        if (entry == s.pathInstances.end()) break;
        // A copy, because remove edits the list in the entry while this loop runs.
        std::list<int> ids = entry->second;
        bool stoppedAny = false;
        for (int id : ids) {
            auto it = s.instances.find(id);
            // Stopping an earlier id may have run a callback that stopped this one too.
            if (it == s.instances.end()) continue;
            stoppedAny = true;
            if (s.impl) s.impl->stop(id);
            remove(id);
        }
        if (!stoppedAny) {
            s.pathInstances.erase(filePath);
            break;
        }
    }
    if (s.impl) s.impl->uncache(filePath);
}

// Players go before the caches they point into, the same order as in uncache.
void AudioEngine::uncacheAll() {
    FacadeState& s = state();
    if (!s.impl) return;
    stopAll();
    s.impl->uncacheAll();
}

float AudioEngine::getDuration(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end() || it->second.state == AudioState::INITIALIZING) return TIME_UNKNOWN;
    // The answer is kept in the record. TIME_UNKNOWN means it has not been learned yet, so the
    // back end is asked again next time.
    if (it->second.duration == TIME_UNKNOWN) it->second.duration = s.impl->getDuration(audioID);
    return it->second.duration;
}

bool AudioEngine::setCurrentTime(int audioID, float sec) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end() || it->second.state == AudioState::INITIALIZING) return false;
    return s.impl->setCurrentTime(audioID, sec);
}

float AudioEngine::getCurrentTime(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end() || it->second.state == AudioState::INITIALIZING) return 0.0f;
    return s.impl->getCurrentTime(audioID);
}

// ERROR is also the answer for an id that has ended, since finished sounds have no record.
int AudioEngine::getState(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    return it == s.instances.end() ? int(AudioState::ERROR) : int(it->second.state);
}

void AudioEngine::setFinishCallback(int audioID, const FinishCallback& callback) {
    FacadeState& s = state();
    if (s.instances.find(audioID) == s.instances.end()) return;
    s.impl->setFinishCallback(audioID, callback);
}

int AudioEngine::getMaxAudioInstance() { return state().maxInstances; }

// Accepts 1 to 24. A limit below the number of live sounds stops none of them; new plays are
// refused until enough have ended.
bool AudioEngine::setMaxAudioInstance(int maxInstances) {
    if (maxInstances < 1 || maxInstances > MAX_INSTANCES) return false;
    state().maxInstances = maxInstances;
    return true;
}

int AudioEngine::getPlayingAudioCount() { return int(state().instances.size()); }

// Points into the live group, so a change to it also counts for sounds played later in that group,
// unless a play passes another profile of the same name and overwrites it.
AudioProfile* AudioEngine::getProfile(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it == s.instances.end() || !it->second.profileGroup) return nullptr;
    return &it->second.profileGroup->profile;
}

// Finds only profiles that a play2d call has already named; the default profile is not in this
// map.
AudioProfile* AudioEngine::getProfile(const std::string& profileName) {
    FacadeState& s = state();
    auto it = s.profileGroups.find(profileName);
    return it == s.profileGroups.end() ? nullptr : &it->second.profile;
}

// Made at the first request. Until then, sounds played without a profile have no group and meet
// only the global limit.
AudioProfile* AudioEngine::getDefaultProfile() {
    FacadeState& s = state();
    if (!s.defaultProfileGroup) s.defaultProfileGroup = new (std::nothrow) ProfileGroup();
    return s.defaultProfileGroup ? &s.defaultProfileGroup->profile : nullptr;
}

void AudioEngine::setEnabled(bool isEnabled) {
    FacadeState& s = state();
    if (s.enabled == isEnabled) return;
    // The flag changes before the sounds stop, so a finish callback run by stopAll cannot start a
    // new one.
    s.enabled = isEnabled;
    if (!isEnabled) stopAll();
}

bool AudioEngine::isEnabled() { return state().enabled; }

// The order matters: deleting the pool waits for running loads, which write into caches owned by
// the back end, so the back end is released only afterwards. Profiles, limits, the clock and the
// enabled flag are kept for the next start.
void AudioEngine::end() {
    FacadeState& s = state();
    stopAll();
    // Queued loads are dropped (their caches fail); running ones finish.
    delete s.taskPool;
    s.taskPool = nullptr;
    if (s.impl) {
        s.impl->release();
        s.impl = nullptr;
    }
}

void AudioEngine::addTask(Task task) {
    FacadeState& s = state();
    // Gives a pool that could not be made earlier another try before the task is cancelled for
    // want of one.
    lazyInit();
    if (s.impl && s.taskPool) {
        s.taskPool->addTask(std::move(task));
    } else if (task.cancel) {
        task.cancel();
    }
}

// Reached through a post, so the sound may have ended in the meantime; an unknown id is ignored.
void AudioEngine::markPlaying(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    if (it != s.instances.end()) it->second.state = AudioState::PLAYING;
}

std::string AudioEngine::pathOf(int audioID) {
    FacadeState& s = state();
    auto it = s.instances.find(audioID);
    return it == s.instances.end() ? std::string() : it->second.filePath;
}

} // namespace engine
