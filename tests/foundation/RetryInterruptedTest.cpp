// retryInterrupted: calls interrupted by a signal are made again, a bounded
// number of times; other failures and successes stand at once.

#include <gtest/gtest.h>

#include <cerrno>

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

} // namespace
