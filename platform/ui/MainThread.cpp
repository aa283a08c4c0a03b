#include "platform/ui/MainThread.h"

#include <atomic>
#include <thread>

namespace platform::ui {

namespace {
// Static initialisation runs on the main thread, before main().
std::atomic<std::thread::id> mainThreadId{std::this_thread::get_id()};
}

bool isMainThread() { return std::this_thread::get_id() == mainThreadId.load(std::memory_order_relaxed); }

void adoptMainThread() { mainThreadId.store(std::this_thread::get_id(), std::memory_order_relaxed); }

} // namespace platform::ui
