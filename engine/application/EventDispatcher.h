#pragma once
// The static bridge from native events to script functions: "gameTick" every
// frame, touch batches to jsb.onTouchStart/Move/End/Cancel, and going to the
// background or foreground to a custom event plus jsb.onHide/onShow.
// Touch objects and their array are pooled and rewritten by the next batch,
// so a script must copy what it keeps of a touch.
// Main thread only; every dispatch is dropped while the script engine is not valid.

#include "engine/application/CustomEvent.h"
#include "engine/application/TouchEvent.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace engine {

class EventDispatcher {
public:
    using Listener = std::function<void(const CustomEvent&)>;

    // Adds the before-cleanup hook that calls destroy (hooks are one-shot, so
    // this runs again before every start).
    static void init();
    // Releases the pooled script objects and forgets the cached "gameTick".
    static void destroy();

    static void dispatchTouchEvent(const TouchEvent& touchEvent);
    // dt is not used: the script gets the milliseconds since the engine started.
    static void dispatchTickEvent(float dt);
    static void dispatchOnHideEvent();
    static void dispatchOnShowEvent();
    static void dispatchCustomEvent(const CustomEvent& event);
    static void callJsbFunction(const std::string& name);

    // Native listeners of custom events, called in the order added.
    static uint32_t addCustomEventListener(const std::string& eventName, const Listener& listener);
    static void removeCustomEventListener(const std::string& eventName, uint32_t id);

    // Tests: the clock the tick reads (null: the script engine's); the pool size.
    static void setClockForTesting(std::chrono::nanoseconds (*now)());
    static size_t touchPoolSize();
};

} // namespace engine
