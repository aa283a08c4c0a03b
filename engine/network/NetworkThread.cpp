#include "engine/network/NetworkThread.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StartThread.h"
#include "platform/net/CurlSetup.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>

namespace engine::network {

namespace {
// BatchedWake objects alive on this thread.
thread_local int batchedWakes = 0;
} // namespace

NetworkThread::BatchedWake::BatchedWake() { ++batchedWakes; }

NetworkThread::BatchedWake::~BatchedWake() {
    if (--batchedWakes == 0) instance().wakeDeferred();
}

void NetworkThread::wakeDeferred() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wakeDeferred_) return;
    wakeDeferred_ = false;
    if (polling_ && multi_) {
        polling_ = false;
        curl_multi_wakeup(multi_);
    }
}

NetworkThread& NetworkThread::instance() {
    static NetworkThread* thread = new NetworkThread; // never destroyed: stop() ends its thread
    return *thread;
}

int NetworkThread::threadsStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadsStarted_;
}

bool NetworkThread::startLocked() {
    FAIL_IF(!platform::net::ensureCurlGlobal(), false, "the network thread: curl could not start");
    stopping_ = false;
    polling_ = false;
    wakeDeferred_ = false;
    multi_ = curl_multi_init();
    // A handle whose wake-up pair could not be made (a descriptor limit) is
    // never woken by a hand-over: each would wait for the thread's timed
    // poll. Tried here, so such a start fails and is made again. The wake-up
    // tried leaves the thread one pass early.
    if (!multi_ || curl_multi_wakeup(multi_) != CURLM_OK) {
        if (multi_) curl_multi_cleanup(multi_);
        multi_ = nullptr;
        FAIL_IF(true, false, "the network thread: curl has no handle that can be woken");
    }
    // Keeps idle connections for reuse while transfers come and go one by one.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
    if (!startThread(thread_, "the network thread", [this] { run(); })) {
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
        return false;
    }
    ++threadsStarted_;
    return true;
}

void NetworkThread::readyLocked(Client& client) {
    client.attached_ = true;
    if (!client.ready_) {
        client.ready_ = true;
        ready_.push_back(&client);
    }
    // A thread that is not polling looks at the hand-overs before it polls
    // again (under this lock), and one already woken collects everything
    // handed over before it takes the lock: one wake-up per batch at most.
    if (polling_ && batchedWakes > 0) {
        wakeDeferred_ = true;
    } else if (polling_) {
        polling_ = false;
        curl_multi_wakeup(multi_);
    }
}

void NetworkThread::detach(Client& client) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!client.attached_) return;
    detaching_.push_back(&client);
    if (polling_) {
        polling_ = false;
        curl_multi_wakeup(multi_);
    }
    // The network thread never waits for another thread, so this ends.
    detached_.wait(lock, [&] { return !client.attached_; });
}

void NetworkThread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        curl_multi_wakeup(multi_);
    }
    thread_.join();
    std::vector<Client*> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all = clients_;
        for (Client* client : ready_)
            if (!client->listed_) all.push_back(client);
        for (Client* client : detaching_)
            if (std::find(all.begin(), all.end(), client) == all.end()) all.push_back(client);
    }
    for (Client* client : all) client->removeTransfers(multi_);
    curl_multi_cleanup(multi_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        multi_ = nullptr;
        for (Client* client : all) {
            client->attached_ = false;
            client->ready_ = false;
            client->listed_ = false;
        }
        ready_.clear();
        detaching_.clear();
        clients_.clear();
        again_ = false;
        stopping_ = false;
        polling_ = false;
        wakeDeferred_ = false;
    }
    detached_.notify_all();
    // Outside the lock: what a client drops may hand work over again, which
    // then starts a new thread.
    for (Client* client : all) client->dropAfterStop();
}

bool NetworkThread::pollBriefly() {
    long dueIn = -1;
    if (curl_multi_timeout(multi_, &dueIn) == CURLM_OK && dueIn == 0) return true;
    const auto until = std::chrono::steady_clock::now() + kBusyPoll;
    do {
        int sockets = 0;
        if (curl_multi_wait(multi_, nullptr, 0, 0, &sockets) != CURLM_OK) return false;
        if (sockets > 0) return true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ready_.empty() || !detaching_.empty() || stopping_) return true;
        }
        // A thread waiting for this CPU runs first: on a busy machine the
        // polls take no time from others.
        sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void NetworkThread::run() {
    pthread_setname_np(pthread_self(), kThreadName);
    std::vector<Client*> collected;
    std::vector<Client*> leaving;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            leaving.swap(detaching_);
            for (Client* client : ready_) {
                client->ready_ = false;
                if (std::find(leaving.begin(), leaving.end(), client) != leaving.end()) continue;
                client->collect();
                collected.push_back(client);
            }
            ready_.clear();
        }
        for (Client* client : collected) {
            if (client->listed_) continue;
            client->listed_ = true;
            clients_.push_back(client);
        }
        collected.clear();
        if (!leaving.empty()) {
            for (Client* client : leaving) {
                client->removeTransfers(multi_);
                client->listed_ = false;
                clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (Client* client : leaving) client->attached_ = false;
            }
            detached_.notify_all();
            leaving.clear();
        }

        for (Client* client : clients_) client->startTransfers(multi_);
        int active = 0;
        curl_multi_perform(multi_, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            char* owner = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
            if (owner) static_cast<Client*>(static_cast<void*>(owner))->transferEnded(multi_, easy, result);
        }
        for (Client* client : clients_) client->endPass();
        if (again_) {
            again_ = false;
            continue;
        }
        if (active > 0 && pollBriefly()) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ready_.empty() || !detaching_.empty() || stopping_) continue;
            polling_ = true;
        }
        long wait = 1000;
        for (Client* client : clients_) {
            long due = client->msUntilDue();
            if (due >= 0) wait = std::min(wait, due);
        }
        curl_multi_poll(multi_, nullptr, 0, int(wait), nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            polling_ = false;
        }
    }
}

} // namespace engine::network
