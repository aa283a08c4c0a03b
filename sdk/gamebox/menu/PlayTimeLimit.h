#pragma once
// The play-time limit of a flagged account: a countdown of 10-second ticks to
// the login reply's `lmitTime` (milliseconds since 1970), reporting the
// online time ("login/setTime") every 90 ticks and, at the end, reporting
// once more and putting the play-time notice (OVGameOverView) over the top
// window. The ticks run on a worker (WorkerTimerSource) on a monotonic clock,
// so neither the speed overlay nor a change of the system clock moves them;
// "now" for the remaining time is CLOCK_REALTIME. The report and the notice
// go to the main queue, and only while the countdown is not cancelled.
//
// A countdown and its notice belong to the account session the game plays
// (the button's): its reports name that session's account, and its end
// cancels the countdown and takes the notice away.
//
// A new startTimer cancels the countdown still running on the button; each
// countdown cancels only itself. An absent `lmitTime` reads as 0, so such an
// account is stopped at once.
//
// Ownership: the button holds its countdown (REZHelperBtn::timer).
// Threads: startTimer and cancel on the main thread; the ticks on the
// source's thread.

#include "platform/runloop/Clock.h"
#include "sdk/gamebox/net/ReplyModels.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <atomic>
#include <functional>
#include <memory>

namespace platform::ui {
class WorkerTimerSource;
}

namespace sdk::gamebox {

class REZHelperBtn;

class PlayTimeLimit : public std::enable_shared_from_this<PlayTimeLimit> {
public:
    // Decides from the button's loginData whether the limit applies; shows
    // the notice at once when the time is already up, else counts down.
    static void startTimer(REZHelperBtn& button);
    // Whether a login puts the player under the limit: verification
    // compulsory ("frz") and "nrz" 2 as integer.
    static bool isLimited(const LoginResult& data);
    // A countdown of `total` seconds of session `session`, started now.
    static std::shared_ptr<PlayTimeLimit> loadTimerWithTotal(double total,
                                                             AccountSession::Id session = AccountSession::played());
    // Shows the notice over the top window (nothing without one, or for a
    // session that is not open) until the session ends.
    static void showNotice(AccountSession::Id session = AccountSession::played());

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool hasEnded() const { return ended_.load(); }
    // Ticks handled so far (tests).
    int ticks() const { return ticks_.load(); }

    // Tests: the clock of the ticks (null: SteadyClock) and the wall clock
    // in seconds since 1970 (null: CLOCK_REALTIME).
    static void setTickClock(std::shared_ptr<const platform::Clock> clock);
    static void setWallClock(std::function<double()> clock);
    static double wallNow();

    ~PlayTimeLimit();

private:
    void tick();

    std::unique_ptr<platform::ui::WorkerTimerSource> source_;
    std::atomic<bool> cancelled_{false}; // by a logout or a new login
    std::atomic<bool> ended_{false};     // by its own end
    std::atomic<int> ticks_{0};
    // Touched by the ticks only, after the start.
    double ticksLeft_ = 0, ticksTotal_ = 0;
    // Set before the start, read on the main thread.
    AccountSession::Id session_ = 0;
    int reportsDone_ = 1;
};

} // namespace sdk::gamebox
