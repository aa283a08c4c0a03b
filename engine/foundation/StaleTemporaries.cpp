/*
 * Clears a folder of files whose owning process is gone. The caller's function reads a process id
 * from each name, a probe with signal 0 tells whether that process still exists, and the matches
 * are removed once the listing is closed.
 */
#include "engine/foundation/StaleTemporaries.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace engine {

// Ids of 0 and below would address process groups, so they are ruled out first. Only ESRCH counts
// as ended: EPERM means the process exists under another user.
bool processHasEnded(pid_t pid) { return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

int removeTemporariesOfEndedProcesses(const std::string& folder, const std::function<pid_t(const char* name)>& ownerOf) {
    DIR* dir = retryInterrupted([&] { return opendir(folder.c_str()); });
    if (!dir) return 0;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    // Paths are copied because readdir may reuse its entry on the next call.
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && processHasEnded(ownerOf(entry->d_name)))
            stale.push_back(base + entry->d_name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& path : stale)
        if (removeRetryingInterrupted(path.c_str()) == 0) ++removed;
    if (removed > 0) log("cleared %d temporary file(s) of interrupted writes in %s", removed, folder.c_str());
    return removed;
}

} // namespace engine
