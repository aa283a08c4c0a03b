// The animation node: listener traces of its track operations, its guards
// (negative tracks, no state, loads from listeners), the frame order, and a
// node let go from inside its own listener.

#include "SpineAdaptorFixture.h"
#include "engine/spine-adaptor/SpineAnimation.h"

#include <cstring>

namespace {

using namespace spinetest;
using ::engine::middleware::MiddlewareManager;
using spine::SpineAnimation;

// Entries in the order the dispose hook reported them. The hook is a plain function without access
// to the fixture, so the list sits at file scope, and SetUp empties it to keep one test's entries
// out of the next. The pointers are only compared, since an entry reported here is on its way to
// being freed.
std::vector<spTrackEntry*> s_disposed;
void recordDispose(spTrackEntry* entry) { s_disposed.push_back(entry); }

class SpineAnimationTest : public mwtest::MiddlewareTest {
protected:
    void SetUp() override {
        mwtest::MiddlewareTest::SetUp();
        textures_ = std::make_unique<Textures>();
        textures_->add("mini.png", 1, 64, 64);
        textures_->add("mini2.png", 2, 32, 32);
        s_disposed.clear();
        spTrackEntry_setDisposeHook(recordDispose);
    }
    void TearDown() override {
        // The order matters: the nodes go while textures_ still exists, and the hook stays set
        // until after drain(), so disposals caused by these releases still reach recordDispose.
        for (SpineAnimation* node : nodes_) {
            node->release();
        }
        nodes_.clear();
        drain();
        spTrackEntry_setDisposeHook(nullptr);
        textures_.reset();
        mwtest::MiddlewareTest::TearDown();
    }

    // Gives a loaded node whose listeners write to trace_. The creating reference belongs to
    // nodes_ and TearDown releases it, so a test must not release this node itself; tests about
    // destruction make their own with new.
    SpineAnimation* node() {
        auto* node = new SpineAnimation();
        nodes_.push_back(node);
        EXPECT_TRUE(node->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
        listen(node);
        return node;
    }
    // Every listener appends "<kind> <animation>" (events with their values).
    void listen(SpineAnimation* node) {
        // Makes one listener per kind. The lambda keeps the bare pointer, so kind has to be a
        // string literal or something else that outlives the node.
        auto line = [this](const char* kind) {
            return [this, kind](spTrackEntry* e) { trace_.push_back(std::string(kind) + " " + e->animation->name); };
        };
        node->setStartListener(line("start"));
        node->setInterruptListener(line("interrupt"));
        node->setEndListener(line("end"));
        node->setCompleteListener(line("complete"));
        node->setDisposeListener(line("dispose"));
        // Adds the int, float and string values, as in "event idle footstep 3 0.5 left". The %g
        // prints 0.5 without trailing zeros, and an event without a string shows "-".
        node->setEventListener([this](spTrackEntry* e, spEvent* event) {
            char values[96];
            snprintf(values, sizeof values, " %d %g %s", event->intValue, double(event->floatValue),
                     event->stringValue ? event->stringValue : "-");
            trace_.push_back(std::string("event ") + e->animation->name + " " + event->data->name + values);
        });
    }
    // Trace lines added by one call.
    template <typename F>
    std::vector<std::string> during(F&& call) {
        size_t before = trace_.size();
        call();
        return std::vector<std::string>(trace_.begin() + long(before), trace_.end());
    }
    // Copies the bytes out, so that a dump can be held and compared with the buffer of a later
    // frame.
    std::vector<uint8_t> vertexDump() {
        const auto& vb = MiddlewareManager::getInstance()->getVB();
        return std::vector<uint8_t>(vb.getBuffer(), vb.getBuffer() + vb.length());
    }
    // Goes through the manager, which updates and renders the registered nodes together, whereas
    // n->update() steps one node alone. The default step is a power of two and so exact in a
    // float.
    void frame(float dt = 1.0f / 64) { MiddlewareManager::getInstance()->updateWithoutUpload(dt); }

    std::unique_ptr<Textures> textures_;
    std::vector<SpineAnimation*> nodes_;
    // Shared by all nodes of a test, in the order their listeners ran.
    std::vector<std::string> trace_;
};

using Lines = std::vector<std::string>;

// idle: 1 s, footsteps at 0.25 (3 0.5 left) and 0.75 (4 0.5 right);
// run: 0.6 s, no events. Steps are node updates without a manager frame.
TEST_F(SpineAnimationTest, ListenerTracesOfTrackOperations) {
    struct Case {
        const char* name;
        std::function<void(SpineAnimation*)> run;
        Lines expected;
    };
    const Case cases[] = {
        {"loop completes and events",
         [](SpineAnimation* n) {
             n->setAnimation(0, "idle", true);
             // Steps of 0.25 are exact in binary and land on the event times. Seven of them reach
             // 1.75: footsteps at 0.25 and 0.75, the completion at 1, then the footsteps of the
             // second round at 1.25 and 1.75.
             for (int i = 0; i < 7; ++i) n->update(0.25f);
         },
         {"start idle", "event idle footstep 3 0.5 left", "event idle footstep 4 0.5 right", "complete idle",
          "event idle footstep 3 0.5 left", "event idle footstep 4 0.5 right"}},
        {"replacement interrupts, the mix end ends and disposes",
         [](SpineAnimation* n) {
             n->setAnimation(0, "idle", true);
             n->update(0);
             n->setAnimation(0, "run", false);
             n->update(0.125f);
             n->update(0.125f);
         },
         {"start idle", "interrupt idle", "start run", "end idle", "dispose idle"}},
        {"add with delay 0 starts at the end of the previous",
         [](SpineAnimation* n) {
             n->setAnimation(0, "run", false);
             // Delay 0 becomes the 0.6 s length of run. The third step takes run to 0.75 and
             // completes it; the fourth finds it 0.15 s past its end and starts idle at 0.15 +
             // 0.25 = 0.4, already beyond the footstep at 0.25. That is why the event follows the
             // start at once.
             n->addAnimation(0, "idle", false, 0);
             for (int i = 0; i < 5; ++i) n->update(0.25f);
         },
         {"start run", "complete run", "interrupt run", "start idle", "event idle footstep 3 0.5 left", "end run",
          "dispose run"}},
        {"add with a negative delay starts that much before the end",
         [](SpineAnimation* n) {
             n->setAnimation(0, "idle", false);
             // The 1 s of idle less 0.5 puts the change at 0.5, so the footstep at 0.75 is never
             // reported.
             n->addAnimation(0, "run", false, -0.5f);
             for (int i = 0; i < 4; ++i) n->update(0.25f);
         },
         {"start idle", "event idle footstep 3 0.5 left", "interrupt idle", "start run", "end idle", "dispose idle"}},
        {"add with a positive delay counts from the start of the previous",
         [](SpineAnimation* n) {
             n->setAnimation(0, "idle", true);
             // The delay counts from the start of idle although idle loops, so run takes over
             // after 0.25 s and no "complete idle" appears.
             n->addAnimation(0, "run", true, 0.25f);
             for (int i = 0; i < 3; ++i) n->update(0.25f);
         },
         {"start idle", "event idle footstep 3 0.5 left", "interrupt idle", "start run", "end idle", "dispose idle"}},
        {"add on an empty track starts it after its delay",
         [](SpineAnimation* n) {
             // With nothing to wait for, the entry becomes current and reports its start in the
             // add itself; only its time is held back. Two steps use up the 0.5 s delay, the third
             // reaches the footstep at 0.25 and the fourth stops at 0.5.
             n->addAnimation(1, "idle", false, 0.5f);
             for (int i = 0; i < 4; ++i) n->update(0.25f);
         },
         {"start idle", "event idle footstep 3 0.5 left"}},
        {"set disposes what was queued, unstarted",
         [](SpineAnimation* n) {
             n->setAnimation(0, "run", true);
             n->addAnimation(0, "idle", true, 0);
             // The queued idle gets a dispose line but no interrupt or end, because it never
             // started. The "start idle" that follows belongs to a new entry.
             n->setAnimation(0, "idle", true);
         },
         {"start run", "dispose idle", "interrupt run", "start idle"}},
        {"clearTracks ends and disposes every track",
         [](SpineAnimation* n) {
             n->setAnimation(0, "run", true);
             n->setAnimation(2, "idle", true);
             n->update(0);
             n->clearTracks();
             // Would carry idle past its footstep at 0.25 if a track had outlived the clear.
             n->update(0.5f);
         },
         {"start run", "start idle", "event idle footstep 3 0.5 left" /* none: idle at 0 */, "end run", "dispose run",
          "end idle", "dispose idle"}},
    };
    for (const Case& c : cases) {
        SpineAnimation* n = node();
        // Earlier nodes stay alive in nodes_ but are not stepped, so from here the trace holds
        // this case alone.
        trace_.clear();
        c.run(n);
        Lines expected = c.expected;
        // Takes the event line out of the copy, as idle only stood at 0 when it was cleared. The
        // match is by the case's name, so a renamed case needs the same change here.
        if (std::string(c.name) == "clearTracks ends and disposes every track") {
            expected.erase(expected.begin() + 2);
        }
        EXPECT_EQ(trace_, expected) << c.name;
    }
}

TEST_F(SpineAnimationTest, ClearTrackEndsThenDisposesTheSameEntryInOneCall) {
    SpineAnimation* n = node();
    spTrackEntry* entry = n->setAnimation(0, "idle", true);
    n->update(0);
    std::vector<spTrackEntry*> seen;
    // Replaces only the listeners named; the others set by node() keep writing to trace_.
    n->setEndListener([&](spTrackEntry* e) { seen.push_back(e); });
    n->setDisposeListener([&](spTrackEntry* e) {
        seen.push_back(e);
        EXPECT_EQ(e->animation->name, std::string("idle")) << "still whole inside its dispose listener";
    });
    n->clearTrack(0);
    // Both listeners get the same pointer, the end first and the dispose second.
    EXPECT_EQ(seen, (std::vector<spTrackEntry*>{entry, entry}));
    EXPECT_EQ(s_disposed, std::vector<spTrackEntry*>{entry}) << "the hook runs after the dispose listener";
    EXPECT_EQ(n->getCurrent(0), nullptr);
    // Clearing a track that is already empty must report nothing.
    n->clearTrack(0);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SpineAnimationTest, ListenersThatChangeTheTracksDuringUpdate) {
    SpineAnimation* n = node();
    // Adds its own trace line because it takes the place of the one from listen(). The set happens
    // while run's completion is being reported, so its interrupt and start follow in the same
    // trace.
    n->setCompleteListener([&](spTrackEntry* e) {
        trace_.push_back(std::string("complete ") + e->animation->name);
        if (std::string(e->animation->name) == "run") {
            n->setAnimation(0, "idle", false);
        }
    });
    n->setAnimation(0, "run", true);
    for (int i = 0; i < 4; ++i) n->update(0.25f);
    EXPECT_EQ(trace_, (Lines{"start run", "complete run", "interrupt run", "start idle", "end run", "dispose run",
                             "event idle footstep 3 0.5 left"}));
    EXPECT_STREQ(n->getCurrent(0)->animation->name, "idle");

    trace_.clear();
    n->setEventListener([&](spTrackEntry*, spEvent*) {
        trace_.push_back("event");
        n->clearTracks();
        // The state ignores an update from its own drain.
        n->update(5);
    });
    // idle stands at 0.25 here, so this step reaches the footstep at 0.75. The end and dispose
    // come from clearTracks(), not from the animation running out, hence no complete line.
    n->update(0.5f);
    EXPECT_EQ(trace_, (Lines{"event", "end idle", "dispose idle"}));
    EXPECT_EQ(n->getCurrent(0), nullptr);
    n->update(0.5f);
    EXPECT_EQ(trace_.size(), 3u);
}

TEST_F(SpineAnimationTest, LoadFromAListenerIsRefusedAndChangesNothing) {
    // The load is tried from inside update() and, in the second round, from inside setAnimation(),
    // where the start listener runs.
    for (bool duringUpdate : {true, false}) {
        SpineAnimation* n = node();
        trace_.clear();
        spSkeleton* skeleton = n->getSkeleton();
        spAnimationState* state = n->getState();
        // Starts as true, so a listener that never ran fails the check below.
        bool result = true;
        auto load = [&](spTrackEntry*) {
            trace_.push_back("load");
            testing::internal::CaptureStdout();
            result = n->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas")));
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_NE(out.find("refused"), std::string::npos) << out;
        };
        if (duringUpdate) {
            n->setCompleteListener(load);
            n->setAnimation(0, "run", false);
            n->update(0.5f);
            // Takes run from 0.5 to 0.75, past its end at 0.6, which calls the complete listener.
            n->update(0.25f);
            EXPECT_EQ(trace_, (Lines{"start run", "load"}));
        } else {
            n->setStartListener(load);
            n->setAnimation(0, "run", false);
            n->update(0.75f);
            // There is no "start run", as load replaced that listener. The "complete run" shows
            // that the node plays on after the refused load.
            EXPECT_EQ(trace_, (Lines{"load", "complete run"}));
        }
        EXPECT_FALSE(result);
        // The same pointers as before mean that neither the skeleton nor the state was rebuilt.
        EXPECT_EQ(n->getSkeleton(), skeleton);
        EXPECT_EQ(n->getState(), state);
        EXPECT_STREQ(n->getCurrent(0)->animation->name, "run");
    }
}

TEST_F(SpineAnimationTest, UnreadableDataKeepsThePlayingNode) {
    SpineAnimation* n = node();
    // The control: it plays the same animation but never sees the failing load.
    SpineAnimation* twin = node();
    for (SpineAnimation* each : {n, twin}) {
        each->setAnimation(0, "idle", true);
    }
    frame(0.25f);
    frame(0.25f);
    // This is well-formed JSON, so the load has to fail on what it describes and not on its
    // syntax. The ik entry names neither bones nor a target.
    std::string bad = writeFile("spine-bad.json", "{\"skeleton\": {\"spine\": \"3.8.99\"}, \"bones\": [{\"name\": \"root\"}], \"ik\": [{\"name\": \"k\"}]}");
    EXPECT_FALSE(n->initWithJsonFile(bad, atlasWithTextures(dataPath("mini.atlas"))));
    std::remove(bad.c_str());
    EXPECT_STREQ(n->getCurrent(0)->animation->name, "idle");
    trace_.clear();
    // Both nodes render the same pose and report the same from here on.
    for (int i = 0; i < 3; ++i) {
        frame(0.25f);
        std::vector<uint8_t> dump = vertexDump();
        ASSERT_EQ(dump.size() % 2, 0u);
        // Both nodes show the same skeleton and fill equal halves of the shared vertex buffer, one
        // after the other.
        size_t half = dump.size() / 2;
        EXPECT_EQ(memcmp(dump.data(), dump.data() + half, half), 0) << "frame " << i;
    }
    ASSERT_EQ(trace_.size() % 2, 0u);
    // Neighbouring lines match because a 0.25 step meets at most one of idle's footsteps or its
    // completion, so a node adds at most one line per frame. A longer step could give two lines
    // per node and break the pairing.
    for (size_t i = 0; i + 1 < trace_.size(); i += 2) {
        EXPECT_EQ(trace_[i], trace_[i + 1]);
    }
    EXPECT_FALSE(trace_.empty());
}

TEST_F(SpineAnimationTest, AnAnimationSetBetweenFramesShowsInTheSecondRenderAfterIt) {
    SpineAnimation* n = node();
    // Rendered with no animation set, this frame gives the setup pose to compare with.
    frame();
    std::vector<uint8_t> setup = vertexDump();
    n->setAnimation(0, "run", true);
    frame();
    EXPECT_EQ(vertexDump(), setup) << "the first render after the set still shows the old pose";
    frame();
    EXPECT_NE(vertexDump(), setup) << "the second render shows the animation";
}

TEST_F(SpineAnimationTest, EdgeCasesOfTheNode) {
    SpineAnimation* n = node();
    spTrackEntry* entry = n->setAnimation(0, "idle", true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(n->setAnimation(0, "nope", true), nullptr);
    EXPECT_EQ(n->addAnimation(0, "nope", true, 0), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Spine: Animation not found: nope\nSpine: Animation not found: nope\n");
    // A failed set or add must not interrupt or replace what is playing.
    EXPECT_EQ(n->getCurrent(0), entry);
    EXPECT_EQ(n->findAnimation("nope"), nullptr);
    EXPECT_STREQ(n->findAnimation("run")->name, "run");
    // An unknown name on either side leaves the mix table empty.
    n->setMix("idle", "nope", 1);
    n->setMix("nope", "run", 1);
    EXPECT_EQ(n->getState()->data->mixesCount, 0);
    // This mix is used further down, when run replaces idle.
    n->setMix("idle", "run", 0.5f);
    EXPECT_EQ(n->getState()->data->mixesCount, 1);

    // Beyond the track count, and negative tracks.
    EXPECT_EQ(n->getCurrent(1), nullptr);
    EXPECT_EQ(n->getCurrent(-1), nullptr);
    EXPECT_EQ(n->setAnimation(-1, "run", true), nullptr);
    EXPECT_EQ(n->addAnimation(-2, "run", true, 0), nullptr);
    n->clearTrack(-1);
    // Neither asking for track 1 nor the negative indices may grow the track array.
    EXPECT_EQ(n->getState()->trackCount, 1);
    EXPECT_EQ(n->getCurrent(0), entry);

    // A cleared listener stops; the others go on. The event listener gets
    // the entry and the event.
    trace_.clear();
    n->setStartListener(nullptr);
    spEvent* seen = nullptr;
    // Takes the place of the tracing event listener, so the footstep below leaves no line in
    // trace_.
    n->setEventListener([&](spTrackEntry* e, spEvent* event) {
        EXPECT_EQ(e, entry);
        seen = event;
    });
    n->update(0.25f);
    ASSERT_TRUE(seen);
    EXPECT_STREQ(seen->data->name, "footstep");
    n->setAnimation(0, "run", true);
    // The set also starts run, but its start listener was cleared.
    EXPECT_EQ(trace_, (Lines{"interrupt idle"}));

    // Paused: no listener, the same pose; unpaused it goes on.
    trace_.clear();
    n->paused(true);
    float rotation = n->findBone("head")->scaleX;
    // One second in all, enough to end the mix and complete run if the pause let time through.
    for (int i = 0; i < 4; ++i) n->update(0.25f);
    EXPECT_TRUE(trace_.empty());
    EXPECT_EQ(n->findBone("head")->scaleX, rotation);
    n->paused(false);
    // The mix of 0.5 s ends at the third update.
    for (int i = 0; i < 3; ++i) n->update(0.25f);
    EXPECT_EQ(trace_, (Lines{"end idle", "dispose idle", "complete run"}));
    EXPECT_NE(n->findBone("head")->scaleX, rotation);
}

TEST_F(SpineAnimationTest, WithoutStateOperationsGiveNothing) {
    // Made by hand because node() would load data; it still goes into nodes_ for TearDown to
    // release.
    auto* n = new SpineAnimation();
    nodes_.push_back(n);
    EXPECT_EQ(n->getState(), nullptr);
    EXPECT_EQ(n->setAnimation(0, "idle", true), nullptr);
    EXPECT_EQ(n->addAnimation(0, "idle", true, 0), nullptr);
    EXPECT_EQ(n->getCurrent(0), nullptr);
    EXPECT_EQ(n->findAnimation("idle"), nullptr);
    n->setMix("idle", "run", 1);
    n->clearTrack(0);
    n->clearTracks();
    n->update(1);
    n->initialize();
    EXPECT_EQ(n->getState(), nullptr) << "no skeleton data, no state";
    // A load makes the state; a second load replaces it.
    ASSERT_TRUE(n->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
    spAnimationState* first = n->getState();
    ASSERT_TRUE(first);
    n->initialize();
    EXPECT_EQ(n->getState(), first) << "initialize keeps a state it has";
    spTrackEntry* entry = n->setAnimation(0, "idle", true);
    ASSERT_TRUE(n->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
    // Replacing the state disposes the entry it was playing. The new state is not compared with
    // first, since an allocator may hand out the same address again.
    EXPECT_EQ(s_disposed, std::vector<spTrackEntry*>{entry});
    ASSERT_TRUE(n->getState());
    EXPECT_EQ(n->getCurrent(0), nullptr);
}

TEST_F(SpineAnimationTest, DestroyedNodeCallsNoListenerAndDisposesEveryEntry) {
    // Kept out of nodes_, as the test drops the only reference itself and TearDown would release
    // it a second time.
    auto* n = new SpineAnimation();
    ASSERT_TRUE(n->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
    listen(n);
    // With a 1 s mix, idle is still fading out under run 0.25 s later. At the release the state so
    // holds an entry in each role: a mixing out, b current, c queued behind its 2 s delay and d on
    // another track.
    n->setMix("idle", "run", 1);
    spTrackEntry* a = n->setAnimation(0, "idle", true);
    n->update(0.25f);
    spTrackEntry* b = n->setAnimation(0, "run", true);
    spTrackEntry* c = n->addAnimation(0, "idle", true, 2);
    spTrackEntry* d = n->setAnimation(3, "run", true);
    n->update(0.25f);
    drain();
    trace_.clear();
    n->release();
    EXPECT_TRUE(trace_.empty());
    // The order of disposal is left open, so both lists are sorted. Comparing whole lists also
    // catches an entry disposed twice.
    std::sort(s_disposed.begin(), s_disposed.end());
    std::vector<spTrackEntry*> all{a, b, c, d};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(s_disposed, all);
}

// The last reference goes inside the node's own complete listener, with a
// synchronous collection there: the node lives to the end of its update and
// calls nothing more.
TEST_F(SpineAnimationTest, LastReferenceGoneInsideItsOwnListener) {
    auto* n = new SpineAnimation();
    ASSERT_TRUE(n->initWithJsonFile(dataPath("mini.json"), atlasWithTextures(dataPath("mini.atlas"))));
    int calls = 0;
    n->setCompleteListener([&](spTrackEntry*) {
        ++calls;
        // Gives up the creating reference, so this node must not be in nodes_ either.
        n->release();
        collect();
    });
    n->setEventListener([&](spTrackEntry*, spEvent*) { ++calls; });
    n->setAnimation(0, "run", true);
    frame(0.5f);
    // Reaches 0.75, past run's end at 0.6, so the listener runs in this frame.
    frame(0.25f);
    EXPECT_EQ(calls, 1);
    drain();
    // A node still being updated would reach 1.25 with these two frames, complete its second round
    // at 1.2 and raise calls to 2.
    frame(0.25f);
    frame(0.25f);
    EXPECT_EQ(calls, 1);
    // The node is gone, so n serves only as an address to look up.
    EXPECT_FALSE(MiddlewareManager::getInstance()->isRegistered(n));
}

} // namespace
