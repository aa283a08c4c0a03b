/*
 * Keeps observers in a map under growing tokens and delivers a post on the posting thread. A post
 * copies the matching entries under the lock, then calls them with the lock released, checking
 * before each call that the token is still registered.
 */
#include "platform/foundation/NotificationCenter.h"

#include "engine/foundation/Log.h"

#include <utility>
#include <vector>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string name, Observer observer) {
    FAIL_IF(name.empty(), 0, "empty notification name");
    FAIL_IF(!observer, 0, "empty observer for %s", name.c_str());
    std::lock_guard lock(mutex_);
    ObserverToken token = nextToken_++;
    entries_.emplace(token, Entry{std::move(name), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex_);
    entries_.erase(token);
}

void NotificationCenter::postNotification(const std::string& name, UserInfo userInfo) {
    FAIL_IF(name.empty(), , "empty notification name");
    const Notification notification{name, std::move(userInfo)};
    // Observers added during the delivery wait for the next post.
    std::vector<std::pair<ObserverToken, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(mutex_);
        // Sharing the callable keeps it alive while it runs, even if it removes its own entry and
        // the map drops its reference.
        for (const auto& [token, entry] : entries_)
            if (entry.name == name) targets.emplace_back(token, entry.observer);
    }
    for (const auto& [token, observer] : targets) {
        {
            std::lock_guard lock(mutex_);
            if (!entries_.contains(token)) continue; // removed by an earlier observer
        }
        (*observer)(notification);
    }
}

} // namespace platform
