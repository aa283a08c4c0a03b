#pragma once
// The engine's one network thread: it owns a curl multi handle and runs the
// transfers of every client (the HTTP client, each Downloader) in one loop,
// asleep in curl_multi_poll while nothing happens.
//
// A client hands work over under the thread's one lock (handOver); the
// thread collects it at the start of its next pass, woken only when it
// sleeps. Every pass then lets each client start what may start, runs curl,
// tells the owner of every ended transfer (found through CURLOPT_PRIVATE,
// which must be the Client*), and ends with each client's endPass. The
// thread starts with the first hand-over and stops, joined, in stop(); a
// start that fails is made again at the next hand-over.
//
// Threads: handOver, detach and stop on the engine thread (handOver and
// detach from any thread that is not the network thread); the Client hooks
// as each says.

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::network {

class NetworkThread {
public:
    class Client {
    public:
        // Network thread, under the hand-over lock: take what handOver queued
        // (swaps only, no curl calls).
        virtual void collect() = 0;
        // Network thread, every pass before curl runs: start what may start.
        virtual void startTransfers(CURLM* multi) = 0;
        // Network thread: one of this client's transfers ended. The handle
        // is still in the multi handle; the client removes it.
        virtual void transferEnded(CURLM* multi, CURL* easy, CURLcode result) = 0;
        // Network thread, at the end of every pass (post what ended).
        virtual void endPass() = 0;
        // Network thread: milliseconds until a deadline of the client's own
        // is due (a pass then runs by that time, and startTransfers acts on
        // it), or -1 for none.
        virtual long msUntilDue() const { return -1; }
        // Remove every handle of this client from the multi handle and clean
        // it: on the network thread at detach, on the stopping thread after
        // the join at stop.
        virtual void removeTransfers(CURLM* multi) = 0;
        // The stopping thread, after every client's removeTransfers and the
        // thread's end: drop everything left, no callbacks.
        virtual void dropAfterStop() = 0;

    protected:
        ~Client() = default;

    private:
        friend class NetworkThread;
        bool attached_ = false; // under the lock: known to the running thread
        bool ready_ = false;    // under the lock: in the collect list
        bool listed_ = false;   // network thread (the stopping thread after the join)
    };

    static NetworkThread& instance();

    // Marks an easy handle as the client's: set on every handle a client
    // adds to the multi handle.
    static void setOwner(CURL* easy, Client* client) {
        curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(client));
    }

    // Runs push() under the hand-over lock, starting the thread first when
    // it is not running, and has the thread collect from the client in its
    // next pass (waking it only when it sleeps). False, without push(), when
    // the thread cannot start (the system refused a thread, or curl a handle
    // that can be woken): the caller fails that work itself, and the next
    // hand-over starts the thread again.
    template <class Push>
    bool handOver(Client& client, Push&& push) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable() && !startLocked()) return false;
        push();
        readyLocked(client);
        return true;
    }

    // After this the network thread no longer touches the client: its
    // transfers are removed from curl on the network thread (waited for);
    // what it handed over and was not collected stays with it.
    void detach(Client& client);

    // Stops the thread and waits for it; every client's transfers are
    // dropped without callbacks. The next hand-over starts a new thread.
    void stop();

    // While one of these lives on a thread, that thread's hand-overs do not
    // wake the network thread; the last one to go wakes it once if one of
    // them would have. A batch of deliveries whose callbacks hand new work
    // over then costs the network thread one pass, not one per hand-over.
    class BatchedWake {
    public:
        BatchedWake();
        ~BatchedWake();
        BatchedWake(const BatchedWake&) = delete;
        BatchedWake& operator=(const BatchedWake&) = delete;
    };

    // Network thread only: run another pass at once instead of sleeping
    // (a slot freed by an ended transfer may start a waiting one).
    void passAgain() { again_ = true; }

    // Threads started so far (one per start after a stop). Any thread.
    int threadsStarted() const;

    // The name of the thread, as /proc/<pid>/task/<tid>/comm shows it.
    static constexpr const char* kThreadName = "engine-net";

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

private:
    NetworkThread() = default;
    bool startLocked();
    void readyLocked(Client& client);
    void wakeDeferred();
    void run();
    // After a pass with transfers running: polls their sockets without
    // sleeping, for up to kBusyPoll, yielding the CPU between polls. True
    // when something came (a socket to serve, work handed over, a curl timer
    // due): the next pass then needs no wake-up of this thread, neither from
    // the peer's answer nor from the engine thread's hand-over (polling_ stays
    // false meanwhile). On this kind of host a wake-up costs the waker
    // several microseconds and the sleeper more before it runs.
    bool pollBriefly();
    static constexpr std::chrono::microseconds kBusyPoll{30};

    mutable std::mutex mutex_; // everything below up to `clients_`, and what clients hand over
    std::condition_variable detached_;
    std::vector<Client*> ready_;     // handed over since the last collect
    std::vector<Client*> detaching_; // waiting in detach()
    bool stopping_ = false;
    // The thread is in (or about to enter) curl_multi_poll with nothing
    // handed over: only then does a hand-over need to wake it.
    bool polling_ = false;
    // A hand-over inside a BatchedWake found the thread polling.
    bool wakeDeferred_ = false;
    int threadsStarted_ = 0;
    std::thread thread_;
    CURLM* multi_ = nullptr;

    // Network thread (the stopping thread after the join).
    std::vector<Client*> clients_;
    bool again_ = false;
};

} // namespace engine::network
