// The object pool, driven by small scripts of operations; each row lists the
// hook calls and reuses it must see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseObject.h"

namespace dragonBones {
namespace {

std::map<const BaseObject*, int> gSlotOf;  // object -> slot of its last borrow
int gClears = 0;

class KindA : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(KindA)
protected:
    void _onClear() override { ++gClears; }
};

class KindB : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(KindB)
protected:
    void _onClear() override { ++gClears; }
};

struct PoolCase {
    const char* name;
    // Space-separated steps: "a"/"b" borrow a KindA/KindB into the next slot;
    // "rN" returnToPool of slot N; "cA", "cB", "c*" clearPool of a type or
    // of every type; "mA2", "m*2" setMaxCount; "on"/"off" the limit;
    // "hN" slot N gets slot 0 as holder.
    const char* steps;
    // Hook calls ("pN" pooled, "dN" deleted) and reuses ("N=M": slot N got
    // the object of slot M), in any order.
    const char* events;
    const char* poolSizes;  // "A,B" after the steps
};

class PoolTable : public ::testing::TestWithParam<PoolCase> {
protected:
    void SetUp() override {
        BaseObject::setObjectRecycleOrDestroyCallback([this](BaseObject* object, int kind) {
            log << (kind == 0 ? " p" : " d") << gSlotOf[object];
            if (kind == 1) {
                gSlotOf.erase(object);
            }
        });
    }
    void TearDown() override {
        // Everything back, then gone: the live list ends empty.
        for (BaseObject* object : std::vector<BaseObject*>(BaseObject::getAllObjects())) {
            object->returnToPoolUnchecked();
        }
        BaseObject::enableMaxCount(false);
        BaseObject::clearPool(0);
        BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
        BaseObject::setMaxCount(0, 3000);
        EXPECT_TRUE(BaseObject::getAllObjects().empty());
        gSlotOf.clear();
    }

    std::vector<BaseObject*> slots;
    std::ostringstream log;
};

// clearPool of every type walks the types in no fixed order.
std::vector<std::string> sortedWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
}

std::size_t typeOf(char c) { return c == 'A' ? KindA::getTypeIndex() : KindB::getTypeIndex(); }

TEST_P(PoolTable, Steps) {
    std::istringstream steps(GetParam().steps);
    std::string step;
    while (steps >> step) {
        if (step == "a" || step == "b") {
            BaseObject* object = step == "a" ? static_cast<BaseObject*>(BaseObject::borrowObject<KindA>())
                                             : BaseObject::borrowObject<KindB>();
            ASSERT_NE(object, nullptr);
            EXPECT_FALSE(object->isInPool());
            const int slot = static_cast<int>(slots.size());
            auto previous = gSlotOf.find(object);
            if (previous != gSlotOf.end()) {
                log << " " << slot << "=" << previous->second;
            }
            gSlotOf[object] = slot;
            slots.push_back(object);
        } else if (step[0] == 'r') {
            slots[std::stoi(step.substr(1))]->returnToPool();
        } else if (step[0] == 'c') {
            BaseObject::clearPool(step[1] == '*' ? 0 : typeOf(step[1]));
        } else if (step[0] == 'm') {
            BaseObject::setMaxCount(step[1] == '*' ? 0 : typeOf(step[1]), std::stoul(step.substr(2)));
        } else if (step == "on" || step == "off") {
            BaseObject::enableMaxCount(step == "on");
        } else if (step[0] == 'h') {
            ASSERT_TRUE(slots[std::stoi(step.substr(1))]->setHolder(slots[0]));
        } else {
            FAIL() << "bad step " << step;
        }
    }
    EXPECT_EQ(sortedWords(log.str()), sortedWords(GetParam().events));
    const std::string sizes = std::to_string(BaseObject::getPoolSize(KindA::getTypeIndex())) + "," +
                              std::to_string(BaseObject::getPoolSize(KindB::getTypeIndex()));
    EXPECT_EQ(sizes, GetParam().poolSizes);
}

const PoolCase kPoolCases[] = {
    {"LastInFirstOut", "a a a r0 r1 r2 a a a", " p0 p1 p2 3=2 4=1 5=0", "0,0"},
    {"OneListPerType", "a b r0 r1 b a", " p0 p1 2=1 3=0", "0,0"},
    {"ReturnTwiceDoesNothing", "a r0 r0 a b", " p0 1=0", "0,0"},
    {"ClearPoolOfOneType", "a b r0 r1 cA", " p0 p1 d0", "0,1"},
    {"ClearPoolOfEveryType", "a b r0 r1 c*", " p0 p1 d0 d1", "0,0"},
    {"ClearPoolLeavesBorrowedObjects", "a a r0 c*", " p0 d0", "0,0"},
    {"LimitOffIgnoresMaxCount", "mA1 a a r0 r1", " p0 p1", "2,0"},
    {"LimitOnDeletesPastMaxCount", "on mA1 a a r0 r1", " p0 d1", "1,0"},
    {"MaxCountOfEveryType", "on m*0 a b r0 r1", " d0 d1", "0,0"},
    {"MaxCountOfOneTypeOnly", "on mA0 a b r0 r1", " d0 p1", "0,1"},
    {"HeldObjectIsNotReturned", "a a h1 r1", "", "0,0"},
    {"PooledHolderHoldsNothing", "a a h1 r0 r1", " p0 p1", "2,0"},
};

INSTANTIATE_TEST_SUITE_P(Pool, PoolTable, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dragonBones

namespace dragonBones {
namespace {

bool listed(const BaseObject* object) {
    for (const BaseObject* live : BaseObject::getAllObjects()) {
        if (live == object) return true;
    }
    return false;
}

// Kind 0 comes once the object is in its pool; kind 1 while it still exists
// and is listed; the live list follows construction and deletion.
TEST(Pool, HookSeesPooledThenListedObjectAndLiveListFollows) {
    std::vector<std::string> seen;
    BaseObject::setObjectRecycleOrDestroyCallback([&](BaseObject* object, int kind) {
        seen.push_back(std::to_string(kind) + (object->isInPool() ? " pooled" : " free") +
                       (listed(object) ? " listed" : " unlisted"));
    });
    KindA* a = BaseObject::borrowObject<KindA>();
    const std::size_t before = BaseObject::getAllObjects().size();
    EXPECT_TRUE(listed(a));
    const int clears = gClears;
    a->returnToPool();
    EXPECT_EQ(gClears, clears + 1);
    EXPECT_TRUE(listed(a));
    BaseObject::clearPool(KindA::getTypeIndex());
    EXPECT_EQ(BaseObject::getAllObjects().size(), before - 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"0 pooled listed", "1 pooled listed"}));
    BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
}

// Sizes no other object of the runtime has, so these slabs are the test's.
class Wide : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(Wide)
    char bytes[1000] = {};
protected:
    void _onClear() override {}
};

class LineAligned : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(LineAligned)
    alignas(64) char bytes[200] = {};
protected:
    void _onClear() override {}
};

template <class T>
std::vector<std::uintptr_t> borrowMany(std::size_t count) {
    std::vector<std::uintptr_t> at;
    for (std::size_t i = 0; i < count; ++i) {
        at.push_back(reinterpret_cast<std::uintptr_t>(BaseObject::borrowObject<T>()));
    }
    return at;
}

// Objects deleted in any order give their places back lowest address
// first: what is built after a scene was freed lies as compactly as that
// scene did.
template <class T>
void expectPlacesReusedInOrder() {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer allocates every object itself";
#endif
    constexpr std::size_t kCount = 100;
    const std::vector<std::uintptr_t> first = borrowMany<T>(kCount);
    for (std::uintptr_t at : first) {
        ASSERT_EQ(at % alignof(T), 0u);
    }
    // Pooled and deleted scrambled, as a scene's teardown leaves them.
    for (std::size_t i = 0; i < kCount; ++i) {
        reinterpret_cast<T*>(first[i * 37 % kCount])->returnToPoolUnchecked();
    }
    BaseObject::clearPool(T::getTypeIndex());
    const std::vector<std::uintptr_t> second = borrowMany<T>(kCount);
    std::vector<std::uintptr_t> places = first;
    std::sort(places.begin(), places.end());
    EXPECT_EQ(second, places);
    for (std::uintptr_t at : second) {
        reinterpret_cast<T*>(at)->returnToPoolUnchecked();
    }
    BaseObject::clearPool(T::getTypeIndex());
}

TEST(Pool, DeletedObjectsPlacesReusedLowestFirst) { expectPlacesReusedInOrder<Wide>(); }
TEST(Pool, DeletedAlignedObjectsPlacesReusedLowestFirst) { expectPlacesReusedInOrder<LineAligned>(); }

}  // namespace
}  // namespace dragonBones
