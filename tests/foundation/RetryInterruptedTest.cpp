// retryInterrupted: calls interrupted by a signal are made again, a bounded
// number of times; other failures and successes stand at once.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "engine/foundation/RetryInterrupted.h"

namespace {

struct Case {
    const char* what;
    int interruptions; // EINTR answers before the outcome
    int outcomeErrno;  // 0: success (answers 7)
    int wantCalls;
    int wantResult;
    int wantErrno;
};

TEST(RetryInterrupted, InterruptedCallsAreMadeAgainUpToTheBound)
{
    const int bound = engine::kInterruptedTries;
    const Case cases[] = {
        {"success at once", 0, 0, 1, 7, 0},
        {"success after two interruptions", 2, 0, 3, 7, 0},
        {"another failure stands", 0, ENOENT, 1, -1, ENOENT},
        {"another failure after an interruption", 1, ENOSPC, 2, -1, ENOSPC},
        {"success at the last try", bound - 1, 0, bound, 7, 0},
        {"interrupted at every try", bound + 5, 0, bound, -1, EINTR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        errno = 0;
        int result = engine::retryInterrupted([&] {
            ++calls;
            if (calls <= c.interruptions) {
                errno = EINTR;
                return -1;
            }
            if (c.outcomeErrno != 0) {
                errno = c.outcomeErrno;
                return -1;
            }
            return 7;
        });
        EXPECT_EQ(calls, c.wantCalls);
        EXPECT_EQ(result, c.wantResult);
        if (c.wantResult == -1) {
            EXPECT_EQ(errno, c.wantErrno);
        }
    }
}

TEST(RetryInterrupted, PointerAnswersAndTheSeam)
{
    static int target = 0;
    int calls = 0;
    engine::interrupted::interruptNextCallsOnThisThread(2);
    // The seam interrupts each of the next two calls once, before it is made.
    int* first = engine::retryInterrupted([&]() -> int* {
        ++calls;
        return &target;
    });
    int* second = engine::retryInterrupted([&]() -> int* {
        ++calls;
        errno = EINTR;
        return nullptr;
    });
    int third = engine::retryInterrupted([&] {
        ++calls;
        return 0;
    });
    EXPECT_EQ(first, &target);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, 0);
    // 1 + (kInterruptedTries - 1: the seam took the first try) + 1.
    EXPECT_EQ(calls, 1 + (engine::kInterruptedTries - 1) + 1);
}

// A real signal: a handler installed without SA_RESTART, and a timer aimed at
// the thread once its open of a FIFO blocks (no writer yet). The kernel ends
// the open with EINTR; retryInterrupted opens again, and the second open
// succeeds when a writer comes.
std::atomic<int> signalsTaken{0};

void takeSignal(int)
{
    signalsTaken.fetch_add(1);
}

// Whether the thread is inside the system call `number` now.
bool blockedIn(pid_t thread, long number)
{
    std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
    FILE* file = std::fopen(path.c_str(), "r");
    long inCall = -1;
    if (file) {
        if (std::fscanf(file, "%ld", &inCall) != 1)
            inCall = -1;
        std::fclose(file);
    }
    return inCall == number;
}

TEST(RetryInterrupted, ACallASignalCutsShortIsMadeAgain)
{
    char folder[] = "/tmp/retry-interrupted-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct sigaction action {}, previous {};
    action.sa_handler = takeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the kernel answers EINTR
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    signalsTaken = 0;

    const pid_t reader = gettid();
    std::atomic<int> attempts{0};
    std::atomic<bool> timerFired{false}, writerOpened{false}, readerDone{false};
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto waitFor = [&](auto condition) {
            while (!condition() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        };
        if (waitFor([&] { return attempts.load() == 1 && blockedIn(reader, SYS_openat); })) {
            sigevent event {};
            event.sigev_notify = SIGEV_THREAD_ID;
            event.sigev_signo = SIGUSR2;
            event._sigev_un._tid = reader;
            timer_t timer;
            if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
                itimerspec once {};
                once.it_value.tv_nsec = 1000000;
                timer_settime(timer, 0, &once, nullptr);
                timerFired = waitFor([&] { return attempts.load() >= 2; });
                timer_delete(timer);
            }
        }
        // The other end, opened once the reader waits in its open: that ends
        // it, whatever happened above.
        while (!readerDone.load()) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                writerOpened = true;
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int fd = engine::retryInterrupted([&] {
        attempts.fetch_add(1);
        return ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    });
    const int error = errno;
    readerDone = true;
    writer.join();
    sigaction(SIGUSR2, &previous, nullptr);
    if (fd >= 0)
        ::close(fd);
    ::unlink(fifo.c_str());
    ::rmdir(folder);

    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(writerOpened);
    EXPECT_GE(fd, 0) << strerror(error);
    EXPECT_EQ(signalsTaken.load(), 1);
    EXPECT_EQ(attempts.load(), 2);
}

} // namespace
