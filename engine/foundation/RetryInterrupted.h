#pragma once
// System calls a signal cut short are made again. The script engine's
// collector stops the engine thread and the workers that touch script values
// with a signal; a call it lands in can come back with EINTR although the
// handler asks for restarts, and that is no failure of the call. Any thread.

#include <cerrno>
#include <type_traits>

namespace engine {

// The most times one call is made.
inline constexpr int kInterruptedTries = 64;

namespace interrupted {

// Test seam: the next `count` calls through retryInterrupted on the calling
// thread are interrupted once each: their first attempt fails with EINTR
// without being made.
void interruptNextCallsOnThisThread(int count);

// True (and one fewer left) when the seam interrupts this call.
bool takeInjectedFailure();

} // namespace interrupted

// Makes `call` (a system call's form: -1 or a null pointer with errno set on
// failure) until it ends other than by EINTR, at most kInterruptedTries
// times; the last answer and errno stand.
template <class Call>
auto retryInterrupted(Call&& call) -> decltype(call())
{
    using Result = decltype(call());
    for (int tries = 1;; ++tries) {
        Result result;
        if (tries == 1 && interrupted::takeInjectedFailure()) {
            errno = EINTR;
            if constexpr (std::is_pointer_v<Result>)
                result = nullptr;
            else
                result = Result(-1);
        } else {
            result = call();
        }
        bool failed;
        if constexpr (std::is_pointer_v<Result>)
            failed = result == nullptr;
        else
            failed = result == Result(-1);
        if (!failed || errno != EINTR || tries >= kInterruptedTries)
            return result;
    }
}

} // namespace engine
