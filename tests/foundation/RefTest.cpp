#include "engine/foundation/Ref.h"
#include "engine/foundation/ReleasePool.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using engine::Ref;
using engine::ReleasePoolStack;

// Records its id into a shared log when deleted; may run a hook first.
class Probe : public Ref {
public:
    Probe(std::vector<int>* deleted, int id) : _deleted(deleted), _id(id) {}
    ~Probe() override {
        if (onDelete) onDelete();
        _deleted->push_back(_id);
    }
    std::function<void()> onDelete;

private:
    std::vector<int>* _deleted;
    int _id;
};

void drain() {
    ReleasePoolStack::getInstance()->currentPool()->clear();
}

class ReleasePoolTest : public ::testing::Test {
protected:
    // Other tests of this binary may leave objects in the shared pool.
    void SetUp() override { drain(); }

    std::vector<int> deleted;
};

TEST_F(ReleasePoolTest, DrainReleasesInInsertionOrder) {
    for (int id : {3, 1, 2}) {
        (new Probe(&deleted, id))->autorelease();
    }
    EXPECT_TRUE(deleted.empty());
    drain();
    EXPECT_EQ(deleted, (std::vector<int>{3, 1, 2}));
}

TEST_F(ReleasePoolTest, CountsAfterDrain) {
    struct Case {
        const char* name;
        int retainsBefore;   // extra counts held before autoreleasing
        int autoreleases;
        int retainsAfter;    // extra counts taken after autoreleasing
        bool deletedAtDrain;
        uint32_t countAfterDrain;
    };
    const Case cases[] = {
        {"autoreleased once is deleted", 0, 1, 0, true, 0},
        {"retained after autorelease survives", 0, 1, 1, false, 1},
        {"autoreleased twice is released twice", 1, 2, 0, true, 0},
        {"twice with a spare count survives", 2, 2, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleted.clear();
        auto* probe = new Probe(&deleted, 1);
        for (int i = 0; i < c.retainsBefore; ++i) probe->retain();
        for (int i = 0; i < c.autoreleases; ++i) {
            EXPECT_EQ(probe->autorelease(), probe);
        }
        EXPECT_EQ(probe->getReferenceCount(), uint32_t(1 + c.retainsBefore)) << "the pool holds no count";
        for (int i = 0; i < c.retainsAfter; ++i) probe->retain();
        drain();
        EXPECT_EQ(deleted.size(), c.deletedAtDrain ? 1u : 0u);
        if (!c.deletedAtDrain) {
            EXPECT_EQ(probe->getReferenceCount(), c.countAfterDrain);
            // A second drain is empty: nothing is released again.
            drain();
            EXPECT_EQ(probe->getReferenceCount(), c.countAfterDrain);
            while (probe->getReferenceCount() > 1) probe->release();
            probe->release();
            EXPECT_EQ(deleted.size(), 1u);
        }
    }
}

TEST_F(ReleasePoolTest, AutoreleasedDuringDrainWaitsForNextDrain) {
    auto* late = new Probe(&deleted, 2);
    auto* first = new Probe(&deleted, 1);
    first->onDelete = [late] { late->autorelease(); };
    first->autorelease();

    drain();
    EXPECT_EQ(deleted, (std::vector<int>{1}));
    EXPECT_EQ(ReleasePoolStack::getInstance()->currentPool()->getObjectCount(), 1u);

    drain();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
}

TEST_F(ReleasePoolTest, EmptyDrainDoesNothing) {
    auto* pool = ReleasePoolStack::getInstance()->currentPool();
    ASSERT_EQ(pool->getObjectCount(), 0u);
    pool->clear();
    EXPECT_EQ(pool->getObjectCount(), 0u);
    EXPECT_TRUE(deleted.empty());
}

TEST_F(ReleasePoolTest, OneStackWithOnePoolNamedAutoreleasePool) {
    ReleasePoolStack* stack = ReleasePoolStack::getInstance();
    EXPECT_EQ(stack, ReleasePoolStack::getInstance());
    EXPECT_EQ(stack->getPoolCount(), 1u);
    ASSERT_NE(stack->currentPool(), nullptr);
    EXPECT_EQ(stack->currentPool()->getName(), "autorelease pool");
}

TEST(RefTest, ReleaseToZeroDeletesThroughVirtualDestructor) {
    std::vector<int> deleted;
    Ref* ref = new Probe(&deleted, 7);
    EXPECT_EQ(ref->getReferenceCount(), 1u);
    ref->retain();
    EXPECT_EQ(ref->getReferenceCount(), 2u);
    ref->release();
    EXPECT_TRUE(deleted.empty());
    ref->release();
    EXPECT_EQ(deleted, (std::vector<int>{7}));
}

} // namespace
