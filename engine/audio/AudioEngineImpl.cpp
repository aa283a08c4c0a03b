/*
 * Plays sounds through OpenAL: it opens the device and context, shares a fixed set of sources
 * among the players and keeps one cache per file path. A play takes a free source, finds or starts
 * the cache's load and waits for the play callback, which starts the player and posts the change
 * of state. A timer runs update, which retires ended or dropped players, frees their sources and
 * then calls the finish callbacks. On virtual output the mix moves only when renderUntil asks for
 * frames. The player table is changed under _playersMutex, which _play2d takes as well.
 */
#include "engine/audio/AudioEngineImpl.h"

#include "engine/audio/AudioLog.h"
#include "engine/audio/AudioSessionHandler.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"

#include "engine/foundation/Log.h"
#include "platform/runloop/RunLoop.h"

#include <AL/alext.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace engine {

namespace {

// Device and context belong to the file, not to an object, so only one back end can be open at a
// time. The destructor resets both to null.
ALCdevice* s_ALDevice = nullptr;
ALCcontext* s_ALContext = nullptr;
AudioEngineImpl* s_instance = nullptr; // engine thread: the back end the session hooks reach
// Gives each back end its own number, which lets a posted function tell whether the back end it
// came from is still the current one.
std::atomic<uint64_t> s_nextGeneration{1};

// OpenAL Soft's experimental source events, named only where the extension
// string names them.
constexpr ALenum EVENT_TYPE_BUFFER_COMPLETED = 0x1222;
constexpr ALenum BUFFERS_PROCESSED_NOTIFICATION = 0x1016;
using EventProc = void (*)(ALenum type, ALuint object, ALuint param, ALsizei length, const ALchar* message,
                           void* user);
using EventControlProc = void (*)(ALsizei count, const ALenum* types, ALboolean enable);
using EventCallbackProc = void (*)(EventProc callback, void* user);
using SourceNotificationProc = void (*)(ALuint source);
using SourceAddNotificationProc = ALenum (*)(ALuint source, ALuint notification,
                                             void (*callback)(ALuint, ALuint, void*), void* user);

// Looked up by init when still null; a value found once is kept for later back ends.
SourceAddNotificationProc s_sourceAddNotification = nullptr;
bool s_outputSuspended = false; // engine thread: an interruption holds the output

// The mix of the virtual output: 16-bit stereo at this rate, rendered in
// steps shorter than a stream's buffer (0.1 s), so a stream can refill
// between two steps; one call renders at most ten minutes.
constexpr int VIRTUAL_RATE = AudioEngineImpl::VIRTUAL_OUTPUT_RATE;
// A twentieth of a second, half of a stream's 0.1 s buffer.
constexpr uint64_t RENDER_STEP_FRAMES = VIRTUAL_RATE / 20;
constexpr uint64_t MAX_RENDER_FRAMES = uint64_t(VIRTUAL_RATE) * 600;
// Real time, not the virtual clock: the longest that one renderUntil call waits for streams in
// all.
constexpr auto STREAM_WAIT = std::chrono::seconds(2);

using RenderProc = void (*)(ALCdevice*, ALCvoid*, ALCsizei);

// OpenAL Soft's loopback device in the virtual output's format, or null.
ALCdevice* openLoopbackDevice(std::vector<ALCint>* attributes, RenderProc* render) {
    // Asked with a null device, because this extension is needed before any device exists.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported =
        reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    // All three functions are needed, so one missing means no loopback at all.
    if (!open || !supported || !renderSamples) return nullptr;
    ALCdevice* device = open(nullptr);
    if (!device) return nullptr;
    // The outputs are written only after this test, so a failure leaves the caller's attributes
    // untouched for the ordinary device.
    if (!supported(device, VIRTUAL_RATE, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    *attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                   ALC_FREQUENCY, VIRTUAL_RATE};
    *render = renderSamples;
    return device;
}

// Outlives the back ends. It is read in init, so a new choice takes effect with the next back end
// and not the running one.
AudioEngineImpl::DeviceChoice& deviceChoice() {
    static AudioEngineImpl::DeviceChoice choice;
    return choice;
}

void deviceSetPaused(bool paused) {
    // Without a device or the extension this does nothing, and only the detached context marks the
    // suspension.
    if (!s_ALDevice || !alcIsExtensionPresent(s_ALDevice, "ALC_SOFT_pause_device")) return;
    auto proc = reinterpret_cast<void (*)(ALCdevice*)>(
        alcGetProcAddress(s_ALDevice, paused ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT"));
    if (proc) proc(s_ALDevice);
}

// Detaching the context does not silence OpenAL Soft: the device is paused too.
void suspendOutput() {
    s_outputSuspended = true;
    alcMakeContextCurrent(nullptr);
    deviceSetPaused(true);
}

// Undoes suspendOutput in reverse: the device runs again before the context becomes current.
void resumeOutput() {
    s_outputSuspended = false;
    deviceSetPaused(false);
    alcMakeContextCurrent(s_ALContext);
}

// The source is the only thing passed on; the player is found from it, so no player pointer is
// stored with OpenAL.
void sourceNotification(ALuint source, ALuint notification, void*) {
    if (notification == BUFFERS_PROCESSED_NOTIFICATION) AudioEngineImpl::onBuffersProcessed(source);
}

} // namespace

// Only takes a number and becomes the object the session hooks reach; the device is opened by
// init.
AudioEngineImpl::AudioEngineImpl() : _generation(s_nextGeneration.fetch_add(1)) {
    _caches.max_load_factor(1.0f);
    _players.max_load_factor(1.0f);
    s_instance = this;
}

// Takes things down in order of dependence: timer and event callback first, then players, sources,
// caches, context and device. It also copes with an init that stopped halfway, since each step
// checks what was made.
AudioEngineImpl::~AudioEngineImpl() {
    if (_scheduler) _scheduler->unschedule("AudioEngine", this);
    if (_eventsEnabled) {
        // Removed while the context still exists, so no event arrives for players that are being
        // deleted.
        auto setCallback = reinterpret_cast<EventCallbackProc>(alGetProcAddress("alEventCallbackSOFT"));
        if (setCallback) setCallback(nullptr, nullptr);
        _eventsEnabled = false;
    }
    // Players go before the sources and caches they refer to.
    for (auto& [id, player] : _players) delete player;
    _players.clear();
    if (s_ALContext) {
        // Sources are deleted before the caches are cleared, because OpenAL refuses to delete a
        // buffer that is still attached to a source.
        if (_sourcesMade) alDeleteSources(MAX_AUDIOINSTANCES, _sources);
        _caches.clear();
        // A context must not be current when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_ALContext);
        s_ALContext = nullptr;
    }
    // Matters only when there was no context; otherwise the map is already empty.
    _caches.clear();
    if (s_ALDevice) {
        // OpenAL refuses to close a device that still has a context, so this comes after the
        // context is destroyed.
        alcCloseDevice(s_ALDevice);
        s_ALDevice = nullptr;
    }
    _sessionHandler.reset();
    // Left alone if a newer back end has already taken the place.
    if (s_instance == this) s_instance = nullptr;
}

void AudioEngineImpl::onBuffersProcessed(ALuint source) { AudioPlayer::wakeStreamOfSource(source); }

// Opens a device in one of three ways: the chosen opener, the loopback device for virtual output,
// or the default device, which is also the fallback when there is no loopback. Then it makes the
// context, the sources and the buffer notifications. It returns false if the device, the context
// or the sources fail.
bool AudioEngineImpl::init(bool virtualOutput, double now) {
    _sessionHandler = std::make_unique<AudioSessionHandler>(suspendOutput, resumeOutput);
    s_outputSuspended = false;
    const DeviceChoice& choice = deviceChoice();
    std::vector<ALCint> attributes = choice.contextAttributes;
    RenderProc render = nullptr;
    // A chosen opener wins even when virtual output is asked for. The render function then stays
    // null, so renderUntil does nothing.
    if (choice.open) {
        s_ALDevice = choice.open();
    } else if (virtualOutput && (s_ALDevice = openLoopbackDevice(&attributes, &render))) {
        // Frames are counted from this moment, so a mix that starts at clock time 100 has zero
        // frames due at 100.
        _mixStart = now;
        _framesMixed = 0;
    } else {
        if (virtualOutput) log("AudioEngine: no OpenAL loopback device; sounds play in real time");
        s_ALDevice = alcOpenDevice(nullptr);
    }
    if (!s_ALDevice) return false;
    // OpenAL expects the attribute list to end with a zero; an empty list is passed as null
    // instead.
    if (!attributes.empty()) attributes.push_back(0);
    s_ALContext = alcCreateContext(s_ALDevice, attributes.empty() ? nullptr : attributes.data());
    // Both failures are cleaned up here, because the destructor would otherwise find a device or
    // context that never became usable.
    if (!s_ALContext || !alcMakeContextCurrent(s_ALContext)) {
        if (s_ALContext) alcDestroyContext(s_ALContext);
        s_ALContext = nullptr;
        alcCloseDevice(s_ALDevice);
        s_ALDevice = nullptr;
        return false;
    }
    _render = render;
    // OpenAL keeps an error until it is read, so an old one is cleared first or it would be blamed
    // on the next call.
    alGetError();
    alGenSources(MAX_AUDIOINSTANCES, _sources);
    ALenum error = alGetError();
    // _sourcesMade is still false here, so the destructor does not delete source names that were
    // never made.
    if (error != AL_NO_ERROR) {
        AUDIO_LOG("E", "AudioEngine-inl", 287, "%s:generating sources failed! error = %x",
                  "bool engine::AudioEngineImpl::init()", error);
        return false;
    }
    _sourcesMade = true;
    if (!s_sourceAddNotification) {
        s_sourceAddNotification =
            reinterpret_cast<SourceAddNotificationProc>(alcGetProcAddress(nullptr, "alSourceAddNotification"));
    }
    for (ALuint source : _sources) {
        _freeSources.push_back(source);
        if (s_sourceAddNotification) {
            s_sourceAddNotification(source, BUFFERS_PROCESSED_NOTIFICATION, sourceNotification, nullptr);
        }
    }
    // Used only when the per-source notification is absent, so a processed buffer is not reported
    // by both ways.
    if (!s_sourceAddNotification && alIsExtensionPresent("AL_SOFTX_events")) {
        // One context-wide callback stands in for the per-source notification.
        auto control = reinterpret_cast<EventControlProc>(alGetProcAddress("alEventControlSOFT"));
        auto setCallback = reinterpret_cast<EventCallbackProc>(alGetProcAddress("alEventCallbackSOFT"));
        if (control && setCallback) {
            setCallback(
                [](ALenum type, ALuint object, ALuint, ALsizei, const ALchar*, void*) {
                    if (type == EVENT_TYPE_BUFFER_COMPLETED) onBuffersProcessed(object);
                },
                nullptr);
            const ALenum types[] = {EVENT_TYPE_BUFFER_COMPLETED};
            control(1, types, AL_TRUE);
            // Tells the destructor that there is an event callback to remove.
            _eventsEnabled = alGetError() == AL_NO_ERROR;
        }
    }
    ALuint probe = 0;
    alGenBuffers(1, &probe);
    alDeleteBuffers(1, &probe);
    // The probe's outcome is not read; this clears any error it left, so the next check starts
    // fresh.
    alGetError();
    // May be null; code that uses the scheduler checks for that.
    _scheduler = getEngineScheduler();
    AUDIO_LOG("I", "AudioEngine-inl", 359, "OpenAL was initialized successfully!");
    return true;
}

ALCdevice* AudioEngineImpl::device() { return s_ALDevice; }

// Computes the frames due since the mix began and renders those not yet mixed. Counting from the
// start, rather than adding up the time of each call, keeps rounding errors from piling up: 1.5 s
// after the start the target is 1.5 times VIRTUAL_RATE however many calls came before.
void AudioEngineImpl::renderUntil(double now) {
    if (!_render || !s_ALDevice) return;
    const double elapsed = now - _mixStart;
    // Written as a negation so that a NaN also returns here.
    if (!(elapsed > 0)) return;
    // The cap keeps the product within 64 bits, so llround has a value it can represent.
    const uint64_t target = uint64_t(std::llround(std::min(elapsed, 1e12) * VIRTUAL_RATE));
    // A clock that stands still or steps back renders nothing; frames already mixed are not taken
    // back.
    if (target <= _framesMixed) return;
    // Time passes without a mix while nothing plays, or while an
    // interruption holds the output (a paused device plays nothing).
    if (_players.empty() || s_outputSuspended) {
        _framesMixed = target;
        return;
    }
    uint64_t todo = target - _framesMixed;
    if (todo > MAX_RENDER_FRAMES) {
        log("AudioEngine: the clock jumped %.0f s; the sounds skip all but the last %.0f s", double(todo) / VIRTUAL_RATE,
            double(MAX_RENDER_FRAMES) / VIRTUAL_RATE);
        // After a jump of 700 s, 100 s are counted as mixed without being rendered and the last
        // 600 s are rendered.
        _framesMixed += todo - MAX_RENDER_FRAMES;
        todo = MAX_RENDER_FRAMES;
    }
    // Two samples per frame, left and right. Each step overwrites the same block.
    _mixScratch.resize(size_t(RENDER_STEP_FRAMES) * 2);
    // One deadline for all players and all steps, so several slow streams cannot add up their
    // waits.
    const auto deadline = std::chrono::steady_clock::now() + STREAM_WAIT;
    while (todo > 0) {
        bool caughtUp = true;
        // The wait stands left of the && so that it runs for each player, even after one has
        // already fallen behind.
        for (auto& [id, player] : _players) caughtUp = player->waitForStream(deadline) && caughtUp;
        if (!caughtUp && !_streamLagLogged) {
            _streamLagLogged = true;
            log("AudioEngine: a stream did not refill in time; it falls behind the clock");
        }
        // The last step takes the remainder: 0.12 s is rendered as 0.05, 0.05 and 0.02.
        const uint64_t step = std::min(todo, RENDER_STEP_FRAMES);
        _render(s_ALDevice, _mixScratch.data(), ALCsizei(step));
        _framesMixed += step;
        todo -= step;
    }
}

void AudioEngineImpl::setDeviceChoice(DeviceChoice choice) { deviceChoice() = std::move(choice); }

// Static, because the caller has no back end at hand; without a live one the interruption is
// ignored.
void AudioEngineImpl::interruptionBegan() {
    if (s_instance && s_instance->_sessionHandler) s_instance->_sessionHandler->interruptionBegan();
}

void AudioEngineImpl::interruptionEnded() {
    if (s_instance && s_instance->_sessionHandler) s_instance->_sessionHandler->interruptionEnded();
}

AudioCache* AudioEngineImpl::preload(const std::string& filePath, std::function<void(bool)> callback) {
    // Creates the cache in place or finds the existing one. The map does not move its elements, so
    // the pointer holds until the path is uncached.
    auto [it, created] = _caches.try_emplace(filePath);
    AudioCache* cache = &it->second;
    // Registered before the load is queued, so that a new cache always
    // answers later, never from inside this call.
    if (callback) cache->addLoadCallback(callback);
    // Only a new cache queues a load; a later caller shares the one already under way or done.
    if (created) {
        cache->_fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
        std::shared_ptr<AudioCache::LoadTicket> ticket = cache->ticket();
        // The ticket and this flag are held by shared pointer, so the task can consult them even
        // if the cache is gone by the time it is run or cancelled.
        std::shared_ptr<std::atomic<bool>> destroyed = cache->destroyedFlag();
        const uint32_t cacheId = cache->_id;
        // A decode takes real time: fast frames must not run ahead of it.
        auto hold = std::make_shared<platform::RealTimeHold>();
        AudioEngine::Task task;
        task.run = [cache, ticket, cacheId, hold] {
            // The raw cache pointer is used only if the ticket lets the load start; otherwise the
            // task just gives up its hold.
            if (ticket->start()) {
                cache->readDataTask(cacheId);
                ticket->finish();
            }
            hold->release(); // the players waiting for it have started
        };
        // Engine thread (the pool's end, or no pool): the cache fails at once,
        // so its players are retired and nothing waits for it.
        task.cancel = [cache, ticket, destroyed, hold] {
            // Both conditions come before the cache is touched: the load must not have started and
            // the cache must still exist.
            if (ticket->cancel() && !*destroyed) cache->failWithoutLoad();
            hold->release();
        };
        AudioEngine::addTask(std::move(task));
    }
    return cache;
}

// Ties a free source, a new player and the path's cache together under a new id. The sound need
// not have started when this returns, since _play2d starts it once the cache answers.
int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    if (!s_ALDevice) return AudioEngine::INVALID_AUDIO_ID;
    if (_freeSources.empty()) return AudioEngine::INVALID_AUDIO_ID;
    const ALuint source = _freeSources.front();
    _freeSources.pop_front();
    auto* player = new (std::nothrow) AudioPlayer();
    if (!player) {
        // Put back, or each failed play would cost one source for good.
        _freeSources.push_front(source);
        return AudioEngine::INVALID_AUDIO_ID;
    }
    // Source, loop and volume are set before the play callback is registered, because the player
    // may be started from it.
    player->_source = source;
    player->_loop = loop;
    player->_volume = volume;
    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);

    // Ids only count up, so a late call with an old id finds no player instead of hitting a newer
    // sound.
    const int id = _nextAudioId++;
    {
        // The lock ends before addPlayCallback, because _play2d takes the same mutex and would
        // deadlock if the callback ran at once.
        std::lock_guard<std::mutex> lock(_playersMutex);
        _players.emplace(id, player);
    }
    cache->addPlayCallback([this, cache, id] { _play2d(cache, id); });
    ensureUpdateScheduled();
    return id;
}

void AudioEngineImpl::ensureUpdateScheduled() {
    if (!_scheduler || _players.empty()) return;
    // The flag is set when update drops the timer, so a play from a finish callback schedules it
    // anew.
    if (_needsUpdateSchedule || !_scheduler->isScheduled("AudioEngine", this)) {
        _needsUpdateSchedule = false;
        _scheduler->scheduleForever([this](float dt) { update(dt); }, this, 0.05f, false, "AudioEngine");
    }
}

bool AudioEngineImpl::isUpdateScheduled() const {
    return _scheduler && _scheduler->isScheduled("AudioEngine", const_cast<AudioEngineImpl*>(this));
}

// Starts the player if its cache is ready, and otherwise marks it for removal. The id is looked up
// again because the sound may have been stopped during the load.
void AudioEngineImpl::_play2d(AudioCache* cache, int audioID) {
    if (!cache->isDestroyed() && cache->getState() == AudioCache::State::READY) {
        std::lock_guard<std::mutex> lock(_playersMutex);
        auto it = _players.find(audioID);
        // Started under the lock: update takes a player out of the table under the same lock
        // before deleting it, so it cannot vanish during this call.
        if (it != _players.end() && it->second->play2d()) {
            if (std::shared_ptr<Scheduler> scheduler = getEngineScheduler()) {
                const uint64_t generation = _generation;
                // Captures numbers and not this, since the back end may be deleted before the post
                // runs.
                scheduler->performFunctionInEngineThread([generation, audioID] {
                    // A post from a back end that has ended since names another id.
                    AudioEngineImpl* impl = AudioEngine::backEnd();
                    if (impl && impl->_generation == generation) AudioEngine::markPlaying(audioID);
                });
            }
        }
        return;
    }
    AUDIO_LOG("D", "AudioEngine-inl", 458, "AudioEngineImpl::_play2d, cache was destroyed or not ready!");
    std::lock_guard<std::mutex> lock(_playersMutex);
    auto it = _players.find(audioID);
    // The next update retires the player without calling its finish callback.
    if (it != _players.end()) it->second->_removedByEngine = true;
}

// Works in three passes: collect the players that are due, retire them, then run the callbacks.
// stop and stopAll call it directly so that retiring does not wait for the timer.
void AudioEngineImpl::update(float) {
    struct Retired {
        int id;
        AudioPlayer* player;
        bool finished;
    };
    std::vector<Retired> retired;
    for (auto& [id, player] : _players) {
        ALint state = 0;
        alGetSourcei(player->_source, AL_SOURCE_STATE, &state);
        // Checked first, so a dropped player is retired whatever its source reports and does not
        // count as finished.
        if (player->_removedByEngine) {
            retired.push_back({id, player, false});
        } else if (player->_ready && state == AL_STOPPED && player->hasPlayedOut()) {
            retired.push_back({id, player, true});
        }
    }
    // Retire first, call back after: a callback may play or stop sounds,
    // which changes the table (a stop runs a nested update).
    struct Finish {
        AudioEngine::FinishCallback callback;
        int id;
        std::string path;
    };
    std::vector<Finish> finishes;
    for (const Retired& r : retired) {
        if (r.finished && r.player->_finishCallback) {
            // The path is fetched before AudioEngine::remove erases the record that holds it, and
            // the callback is moved out before the player is deleted.
            finishes.push_back({std::move(r.player->_finishCallback), r.id, AudioEngine::pathOf(r.id)});
        }
        AudioEngine::remove(r.id);
        {
            std::lock_guard<std::mutex> lock(_playersMutex);
            // Only the erase needs the lock. Once out of the table the player can no longer be
            // found by _play2d, so it can be deleted without it.
            _players.erase(r.id);
        }
        const ALuint source = r.player->_source;
        delete r.player;
        // The source is free again only after its player is gone, so two players never share one.
        // The name was saved above because the player no longer exists here.
        _freeSources.push_back(source);
    }
    // With nothing to watch, the timer stops; ensureUpdateScheduled brings it back with the next
    // play.
    if (_players.empty() && _scheduler) {
        _needsUpdateSchedule = true;
        _scheduler->unschedule("AudioEngine", this);
    }
    // Nothing of this object is touched from here on: a callback may end the
    // engine, deleting it (a play from a callback re-arms the timer itself).
    for (Finish& f : finishes) f.callback(f.id, f.path);
}

void AudioEngineImpl::setVolume(int audioID, float volume) {
    AudioPlayer* player = playerOf(audioID);
    if (!player) return;
    // Stored even when the player is not ready, so a volume set during the load is there when the
    // sound starts.
    player->_volume = volume;
    if (player->_ready) {
        alGetError();
        alSourcef(player->_source, AL_GAIN, volume);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            AUDIO_LOG("E", "AudioEngine-inl", 489, "%s: audio id = %d, error = %x",
                      "void engine::AudioEngineImpl::setVolume(int, float)", audioID, error);
        }
    }
}

void AudioEngineImpl::setLoop(int audioID, bool loop) {
    AudioPlayer* player = playerOf(audioID);
    if (!player) return;
    // Three cases: before the start only the wish is stored, a fully buffered sound uses OpenAL's
    // own looping, and a stream is told itself, because looping its source would only repeat the
    // queued buffers.
    if (!player->_ready) {
        player->_loop = loop;
    } else if (!player->_streaming) {
        alGetError();
        alSourcei(player->_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            AUDIO_LOG("E", "AudioEngine-inl", 510, "%s: audio id = %d, error = %x",
                      "void engine::AudioEngineImpl::setLoop(int, bool)", audioID, error);
        }
    } else {
        player->setLoop(loop);
    }
}

bool AudioEngineImpl::pause(int audioID) {
    AudioPlayer* player = playerOf(audioID);
    if (!player) return false;
    alGetError();
    alSourcePause(player->_source);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        AUDIO_LOG("E", "AudioEngine-inl", 527, "%s: audio id = %d, error = %x", "bool engine::AudioEngineImpl::pause(int)",
                  audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioID) {
    AudioPlayer* player = playerOf(audioID);
    if (!player) return false;
    alGetError();
    // On a paused source this continues from where it stopped.
    alSourcePlay(player->_source);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        AUDIO_LOG("E", "AudioEngine-inl", 541, "%s: audio id = %d, error = %x",
                  "bool engine::AudioEngineImpl::resume(int)", audioID, error);
        return false;
    }
    return true;
}

void AudioEngineImpl::stop(int audioID) {
    AudioPlayer* player = playerOf(audioID);
    if (player) player->destroy();
    // Retires at once what is due, so the source can be free for a new play before this returns.
    update(0.0f);
}

void AudioEngineImpl::stopAll() {
    // The table must not change during this loop; the players are removed together by the update
    // that follows.
    for (auto& [id, player] : _players) player->destroy();
    update(0.0f);
}

float AudioEngineImpl::getDuration(int audioID) {
    AudioPlayer* player = playerOf(audioID);
    // Unknown rather than zero while the sound loads, so AudioEngine::getDuration does not keep
    // the value and asks again.
    if (!player || !player->_ready) return AudioEngine::TIME_UNKNOWN;
    return player->_cache->_duration;
}

float AudioEngineImpl::getCurrentTime(int audioID) {
    AudioPlayer* player = playerOf(audioID);
    if (!player || !player->_ready) return 0.0f;
    // A source's own offset covers only its queued buffers, so a stream reports its time itself.
    if (player->_streaming) return player->getTime();
    float time = 0.0f;
    alGetError();
    alGetSourcef(player->_source, AL_SEC_OFFSET, &time);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        AUDIO_LOG("E", "AudioEngine-inl", 589, "%s, audio id:%d,error code:%x",
                  "float engine::AudioEngineImpl::getCurrentTime(int)", audioID, error);
    }
    return time;
}

bool AudioEngineImpl::setCurrentTime(int audioID, float time) {
    AudioPlayer* player = playerOf(audioID);
    if (!player || !player->_ready) return false;
    if (player->_streaming) return player->setTime(time);
    AudioCache* cache = player->_cache;
    // While a file is only partly decoded, seeking stops at what is there. With 88200 frames
    // decoded at 44100 Hz, 3 s needs frame 132300 and is refused, while 1.5 s needs 66150 and goes
    // on.
    if (cache->_framesDecoded != cache->_totalFrames && double(time) * cache->_sampleRate > double(cache->_framesDecoded)) {
        AUDIO_LOG("E", "AudioEngine-inl", 614, "%s: audio id = %d",
                  "bool engine::AudioEngineImpl::setCurrentTime(int, float)", audioID);
        return false;
    }
    alGetError();
    alSourcef(player->_source, AL_SEC_OFFSET, time);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        AUDIO_LOG("E", "AudioEngine-inl", 622, "%s: audio id = %d, error = %x",
                  "bool engine::AudioEngineImpl::setCurrentTime(int, float)", audioID, error);
        return false;
    }
    return true;
}

void AudioEngineImpl::setFinishCallback(int audioID, const AudioEngine::FinishCallback& callback) {
    AudioPlayer* player = playerOf(audioID);
    if (player) player->_finishCallback = callback;
}

// Destroys the cache, so no player may still point to it; AudioEngine::uncache stops them first.
void AudioEngineImpl::uncache(const std::string& filePath) { _caches.erase(filePath); }

void AudioEngineImpl::uncacheAll() { _caches.clear(); }

ALuint AudioEngineImpl::sourceOf(int audioID) {
    AudioPlayer* player = playerOf(audioID);
    return player ? player->_source : 0;
}

// The pointer is borrowed and ends with the update that retires the player, so it must not be kept
// across one.
AudioPlayer* AudioEngineImpl::playerOf(int audioID) {
    auto it = _players.find(audioID);
    return it == _players.end() ? nullptr : it->second;
}

// Does not start a load; the result is valid until the path is uncached.
AudioCache* AudioEngineImpl::cacheOf(const std::string& filePath) {
    auto it = _caches.find(filePath);
    return it == _caches.end() ? nullptr : &it->second;
}

} // namespace engine
