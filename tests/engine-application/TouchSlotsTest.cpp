/*
 * Checks how finger ids are mapped to the ten slots whose numbers become touch indices. began()
 * gives each new finger the lowest free slot, moved() looks slots up, and ended() and cancelled()
 * report them and free them. Each call returns an optional event, which is empty when there is
 * nothing to dispatch, so the tests check both the events and the slots still held between calls.
 */
#include "engine/application/TouchSlots.h"

#include <gtest/gtest.h>

using engine::TouchEvent;
using engine::TouchSlots;

namespace {

// No event gives an empty list, so comparing with an expected list also fails cleanly when nothing
// was dispatched.
std::vector<int> slotsOf(const std::optional<TouchEvent>& event) {
    std::vector<int> out;
    if (event) {
        for (const auto& t : event->touches) out.push_back(t.index);
    }
    return out;
}

// The default coordinates serve the tests that look only at slots.
TouchSlots::Touch finger(uint64_t id, float x = 1, float y = 2) { return {id, x, y}; }

// Puts fingers 100..100+n-1 down one event each.
void putDown(TouchSlots& slots, int n) {
    // On a fresh object finger 100 + i ends up in slot i, which the tests below rely on.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(slots.began({finger(100 + i)}));
}

} // namespace

TEST(TouchSlots, TenFingersTakeSlotsZeroToNineAndTheEleventhIsDropped) {
    TouchSlots slots;
    for (int i = 0; i < 10; ++i) {
        auto event = slots.began({finger(100 + i, float(i), 5)});
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type, TouchEvent::Type::BEGAN);
        EXPECT_EQ(slotsOf(event), std::vector<int>{i});
        EXPECT_EQ(event->touches[0].x, float(i));
    }
    EXPECT_FALSE(slots.began({finger(200)}));
    // The dropped finger holds nothing: its moves and ends add nothing.
    EXPECT_FALSE(slots.moved({finger(200)}));
    EXPECT_FALSE(slots.ended({finger(200)}));
    // One bit per slot: ten held slots give 0x3FF, so ending the dropped finger freed nobody
    // else's slot.
    EXPECT_EQ(slots.usedMask(), 0x3FFu);
}

TEST(TouchSlots, ABeganEventWithoutRoomIsDroppedWholeButKeepsTheSlotsItTook) {
    TouchSlots slots;
    putDown(slots, 9);
    // Nine fingers leave only slot 9. Finger 1 takes it, finger 2 finds none, and the whole event
    // is withheld.
    EXPECT_FALSE(slots.began({finger(1), finger(2)}));
    // The first finger of that event kept slot 9.
    auto move = slots.moved({finger(1, 7, 8), finger(2)});
    // Finger 2 holds no slot and is left out, but the move still goes out for finger 1.
    EXPECT_EQ(slotsOf(move), std::vector<int>{9});
    EXPECT_EQ(move->touches[0].x, 7);
    EXPECT_EQ(slotsOf(slots.ended({finger(1)})), std::vector<int>{9});
}

TEST(TouchSlots, FreedSlotsAreReusedLowestFirst) {
    TouchSlots slots;
    putDown(slots, 6);
    auto end = slots.ended({finger(103)});
    ASSERT_TRUE(end);
    EXPECT_EQ(end->type, TouchEvent::Type::ENDED);
    EXPECT_EQ(slotsOf(end), std::vector<int>{3});
    EXPECT_EQ(slotsOf(slots.began({finger(7)})), std::vector<int>{3});

    auto cancel = slots.cancelled({finger(101), finger(104)});
    EXPECT_EQ(cancel->type, TouchEvent::Type::CANCELLED);
    EXPECT_EQ(slotsOf(cancel), (std::vector<int>{1, 4}));
    // Slots 0, 2, 3 and 5 are still held, so three new fingers fill the gaps 1 and 4 and then take
    // 6.
    EXPECT_EQ(slotsOf(slots.began({finger(8), finger(9), finger(10)})), (std::vector<int>{1, 4, 6}));
}

TEST(TouchSlots, MovesKeepSlotsAndEmptyBatchesAreNotDispatched) {
    TouchSlots slots;
    EXPECT_FALSE(slots.began({}));
    EXPECT_FALSE(slots.moved({finger(1)}));
    putDown(slots, 2);
    auto move = slots.moved({finger(101), finger(100)});
    EXPECT_EQ(move->type, TouchEvent::Type::MOVED);
    // Touches keep the order of the incoming batch and are not sorted by slot.
    EXPECT_EQ(slotsOf(move), (std::vector<int>{1, 0}));
    EXPECT_EQ(slots.usedMask(), 0x3u);
}
