/*
 * Runs work on the main loop, at once or after a delay, and lets delayed calls be cancelled by
 * target. The loop is the one last given to setMainLoop, or RunLoop::main() if that is null. A
 * delayed call is filed under its target and removes itself when it fires. That list has no lock,
 * so perform, cancel and setMainLoop must stay on one thread.
 */
#include "platform/ui/MainQueue.h"

#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {

namespace {

std::atomic<RunLoop*> s_loop{nullptr};
std::atomic<uint64_t> s_generation{1};

struct Pending {
    uint64_t id;
    RunLoop::TimerId timer;
    uint64_t generation;
};
std::map<const void*, std::vector<Pending>>& pendingCalls() {
    static std::map<const void*, std::vector<Pending>> calls;
    return calls;
}
uint64_t s_nextCall = 1;

} // namespace

RunLoop& mainLoop() {
    RunLoop* loop = s_loop.load(std::memory_order_acquire);
    return loop ? *loop : RunLoop::main();
}

void setMainLoop(RunLoop* loop) {
    s_loop.store(loop, std::memory_order_release);
    s_generation.fetch_add(1);
    pendingCalls().clear();
}

uint64_t mainLoopGeneration() { return s_generation.load(); }

double mainLoopNow() { return mainLoop().clock().nowSeconds(); }

void MainQueue::async(std::function<void()> task) { mainLoop().post(std::move(task)); }

void MainQueue::after(double seconds, std::function<void()> task) {
    if (seconds <= 0) mainLoop().post(std::move(task));
    else mainLoop().postDelayed(seconds, std::move(task));
}

// The target serves only as a lookup key and is not dereferenced or kept alive here.
void DelayedCalls::perform(const void* target, double delay, std::function<void()> call) {
    uint64_t id = s_nextCall++;
    auto timer = mainLoop().postDelayed(std::max(0.0, delay), [target, id, call = std::move(call)] {
        // The entry is removed before the call runs, so the call can schedule or cancel for the
        // same target without meeting its own spent timer.
        auto& calls = pendingCalls();
        auto it = calls.find(target);
        if (it != calls.end()) {
            std::erase_if(it->second, [id](const Pending& p) { return p.id == id; });
            if (it->second.empty()) calls.erase(it);
        }
        call();
    });
    pendingCalls()[target].push_back({id, timer, mainLoopGeneration()});
}

void DelayedCalls::cancel(const void* target) {
    auto& calls = pendingCalls();
    auto it = calls.find(target);
    if (it == calls.end()) return;
    // A timer id means something only to the loop that issued it, so entries of an older
    // generation are dropped without touching the current loop.
    for (const auto& p : it->second)
        if (p.generation == mainLoopGeneration()) mainLoop().invalidateTimer(p.timer);
    calls.erase(it);
}

size_t DelayedCalls::pendingCount(const void* target) {
    auto it = pendingCalls().find(target);
    return it == pendingCalls().end() ? 0 : it->second.size();
}

} // namespace platform::ui
