#pragma once
// Starting a thread. The system may refuse one (EAGAIN at a thread or memory
// limit), which std::thread reports by throwing std::system_error; the
// program throws nothing of its own, so an uncaught one ends the process.
// Every thread of the tree starts through this instead: a refusal is a
// false the caller hands on as its own failure, with one log line. Any
// thread.

#include "engine/foundation/Log.h"

#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace engine {

template <class Body>
bool startThread(std::thread& thread, const char* what, Body&& body) {
    try {
        thread = std::thread(std::forward<Body>(body));
        return true;
    } catch (const std::system_error& refused) {
        log("%s: no thread could be started: %s", what, strerrordesc_np(refused.code().value()));
        return false;
    } catch (const std::bad_alloc&) {
        log("%s: no thread could be started: no memory for its state", what);
        return false;
    }
}

// A thread nobody joins.
template <class Body>
bool startDetachedThread(const char* what, Body&& body) {
    std::thread thread;
    if (!startThread(thread, what, std::forward<Body>(body))) return false;
    thread.detach();
    return true;
}

} // namespace engine
