/*
 * Counts down a limited player's remaining time on a worker and hands the reports and the closing
 * notice to the main queue. startTimer drops the button's old countdown, checks the session and
 * the limit, then either shows the notice or starts a countdown through loadTimerWithTotal. The
 * cancelled flag is tested in each tick and again in each queued block, because a logout can fall
 * between the two. The replaceable clocks are shared by all countdowns behind one mutex.
 */
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WorkerTimerSource.h"
#include "sdk/gamebox/account/OVGameOverView.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <ctime>
#include <mutex>

namespace sdk::gamebox {

namespace {

constexpr double kTickSeconds = 10;
// 90 ticks of 10 seconds put 15 minutes between reports.
constexpr int kTicksPerReport = 90;

struct Clocks {
    std::mutex mutex;
    std::shared_ptr<const platform::Clock> tick;
    std::function<double()> wall;
};

Clocks& clocks() {
    static Clocks c;
    return c;
}

double numberOf(const std::optional<platform::Value>& value) {
    return value ? platform::doubleValue(*value) : 0;
}

} // namespace

void PlayTimeLimit::setTickClock(std::shared_ptr<const platform::Clock> clock) {
    std::lock_guard<std::mutex> lock(clocks().mutex);
    clocks().tick = std::move(clock);
}

void PlayTimeLimit::setWallClock(std::function<double()> clock) {
    std::lock_guard<std::mutex> lock(clocks().mutex);
    clocks().wall = std::move(clock);
}

double PlayTimeLimit::wallNow() {
    {
        std::lock_guard<std::mutex> lock(clocks().mutex);
        // The replacement clock runs with the mutex held, so it must not call wallNow or either
        // clock setter: the mutex isn't recursive.
        if (clocks().wall) return clocks().wall();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool PlayTimeLimit::isLimited(const LoginResult& data) {
    // The middle test guards the dereference after it, so an absent status counts as not limited.
    return data.isMustRZ && data.rzStatus && codes::asInteger(*data.rzStatus) == 2;
}

void PlayTimeLimit::startTimer(REZHelperBtn& button) {
    // The countdown of an earlier login never runs on into this one.
    if (auto running = button.timer()) {
        running->cancel();
        button.setTimer(nullptr);
    }
    // A countdown counts a player's time: none runs for nobody.
    if (!AccountSession::stillOpen(button.session(), "the play-time countdown")) return;
    const LoginResult& data = button.loginData();
    if (!isLimited(data)) return;
    // Milliseconds become seconds before the subtraction: a limit of 1700000600000 at time
    // 1700000000 leaves 600 seconds.
    double total = numberOf(data.lmitTime) / 1000 - wallNow();
    // Written as a negation so that a NaN also counts as time used up.
    if (!(total > 0)) {
        showNotice(button.session());
        return;
    }
    button.setTimer(loadTimerWithTotal(total, button.session()));
}

std::shared_ptr<PlayTimeLimit> PlayTimeLimit::loadTimerWithTotal(double total, AccountSession::Id session) {
    auto limit = std::make_shared<PlayTimeLimit>();
    limit->session_ = session;
    std::weak_ptr<PlayTimeLimit> ended = limit;
    AccountSession::whenEnded(session, [ended] {
        if (auto self = ended.lock()) self->cancel();
    });
    // May be fractional: 905 seconds are 90.5 ticks. The counters are set before resume, since the
    // worker may tick at once after it.
    limit->ticksLeft_ = limit->ticksTotal_ = total / kTickSeconds;
    limit->reportsDone_ = 1;
    std::shared_ptr<const platform::Clock> clock;
    {
        std::lock_guard<std::mutex> lock(clocks().mutex);
        clock = clocks().tick;
    }
    limit->source_ = std::make_unique<platform::ui::WorkerTimerSource>(clock);
    limit->source_->setTimer(0, kTickSeconds);
    // The countdown owns its source and the source owns this handler, so a strong capture would
    // keep the destructor from ever running.
    std::weak_ptr<PlayTimeLimit> weak = limit;
    limit->source_->setHandler([weak] {
        if (auto self = weak.lock()) self->tick();
    });
    limit->source_->resume();
    return limit;
}

PlayTimeLimit::~PlayTimeLimit() {
    if (source_) source_->cancel();
}

void PlayTimeLimit::cancel() {
    // The flag goes up before the source stops, so a block already queued on the main thread still
    // finds the countdown cancelled.
    cancelled_ = true;
    if (source_) source_->cancel();
}

void PlayTimeLimit::tick() {
    if (cancelled_) return;
    std::weak_ptr<PlayTimeLimit> weak = weak_from_this();
    // Tested before the report below, so a countdown of exactly 90 ticks, whose first report would
    // fall due at 0, sends just the final one.
    if (ticksLeft_ <= 0) {
        ended_ = true;
        source_->cancel();
        ++ticks_;
        platform::ui::MainQueue::async([weak] {
            // A logout after this tick but before this turn has the last word.
            auto self = weak.lock();
            if (!self || self->isCancelled()) return;
            OVLoginAPI(self->session_).doUploadUserOlineTime();
            showNotice(self->session_);
        });
        return;
    }
    // The equality is exact, fractions included, because only whole ones are taken from the same
    // start. With 100 ticks in total the first report goes out at 10 left; the next would need -80
    // and is never reached.
    if (ticksLeft_ == ticksTotal_ - double(reportsDone_ * kTicksPerReport)) {
        platform::ui::MainQueue::async([weak] {
            auto self = weak.lock();
            if (self && !self->isCancelled()) OVLoginAPI(self->session_).doUploadUserOlineTime();
        });
        ++reportsDone_;
    }
    ticksLeft_ -= 1;
    ++ticks_;
}

void PlayTimeLimit::showNotice(AccountSession::Id session) {
    if (!AccountSession::stillOpen(session, "the play-time notice")) return;
    auto top = REZWindowManager::topWindow();
    FAIL_IF(!top, , "no window for the play-time notice");
    auto notice = OVGameOverView::initWithFrame(platform::ui::Application::instance().screenBounds());
    top->addSubview(notice);
    // It stops the game for this account only.
    std::weak_ptr<OVGameOverView> shown = notice;
    AccountSession::whenEnded(session, [shown] {
        if (auto view = shown.lock()) view->removeFromSuperview();
    });
}

} // namespace sdk::gamebox
