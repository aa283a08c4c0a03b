#include "platform/ui/MainThread.h"

#include <thread>

namespace platform::ui {

namespace {
// Static initialisation runs on the main thread, before main().
const std::thread::id mainThreadId = std::this_thread::get_id();
}

bool isMainThread() { return std::this_thread::get_id() == mainThreadId; }

} // namespace platform::ui
