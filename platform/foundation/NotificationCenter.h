#pragma once
// Named notifications delivered synchronously to the observers of that name.
//
// Threads: any thread may add, remove and post. Observers are called on the
// posting thread, in the order they were added, without the center's lock
// held, so they may add, remove and post themselves. An observer removed during
// a delivery is not called afterwards; one removed from another thread while
// its call has already begun is not waited for.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
    std::string name;
    UserInfo userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using ObserverToken = uint64_t; // 0 is never a valid token

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Lives until the process ends.
    static NotificationCenter& defaultCenter();

    // Returns 0 for an empty name or observer.
    ObserverToken addObserver(std::string name, Observer observer);
    // Unknown tokens are ignored.
    void removeObserver(ObserverToken token);
    void postNotification(const std::string& name, UserInfo userInfo = {});

private:
    struct Entry {
        std::string name;
        std::shared_ptr<Observer> observer;
    };

    std::mutex mutex_;
    std::map<ObserverToken, Entry> entries_; // tokens grow, so this is registration order
    ObserverToken nextToken_ = 1;
};

} // namespace platform
