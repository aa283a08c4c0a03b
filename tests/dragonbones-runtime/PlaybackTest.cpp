// Animations played, faded, layered, masked and added on real armatures,
// sampled after each advance against the float64 model of the playback
// rules (playback_model.py), which runs the same command script.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/dragonbones-runtime/PlainParts.h"
#include "tests/support/Spawn.h"

namespace dragonBones {
namespace {

using plain::PlainAtlas;
using plain::PlainSlot;

// Records the events of the types it listens for, then runs the hook.
class PlainProxy : public IArmatureProxy {
public:
    Armature* armature = nullptr;
    std::set<std::string> listened;
    std::vector<std::string> trace;
    std::function<void(EventObject*)> hook;
    // This is the only filter on the trace: dispatchDBEvent records whatever reaches it, so a
    // narrower trace depends on the runtime asking here first.
    bool hasDBEventListener(const std::string& type) const override { return listened.count(type) != 0; }
    void dispatchDBEvent(const std::string& type, EventObject* e) override {
        // Builds one trace line and leaves out absent parts. The blink event in idle gives
        // "frameEvent idle blink @body #1"; an event without an animation state shows "-" in its
        // place, as in "soundEvent - step".
        std::string line = type + " " + (e->animationState ? e->animationState->name : std::string("-"));
        if (!e->name.empty()) line += " " + e->name;
        if (e->bone) line += " @" + e->bone->getName();
        if (e->data && !e->data->ints.empty()) line += " #" + std::to_string(e->data->ints[0]);
        // Recorded before the hook runs, because the hook may dispose the armature or start
        // another animation, and the event must already stand in its place in the trace.
        trace.push_back(line);
        if (hook) hook(e);
    }
    void addDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void removeDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void dbInit(Armature* value) override { armature = value; }
    void dbClear() override { armature = nullptr; }
    void dbUpdate() override {}
    // Unlike the proxy in PlainParts.h, this one does not pass disposal on; tests dispose the
    // armature itself.
    void dispose(bool) override {}
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return armature ? armature->getAnimation() : nullptr; }
};

// Differs from the factory in PlainParts.h in two ways: its proxies record events, and its
// instance has an event manager. Only PlainAtlas and PlainSlot are imported from that header, so
// the names here do not clash.
class PlainFactory : public BaseFactory {
public:
    PlainFactory() { _dragonBones = instance = new DragonBones(&sounds); }
    // Deleting null is harmless, which matters when a callback has already requested the deletion
    // and cleared the pointer.
    ~PlainFactory() override { delete instance; }
    // A member, so it exists before the constructor body passes its address to the instance, and
    // it is destroyed only after the destructor body has deleted that instance.
    PlainProxy sounds;  // the instance's event manager
    DragonBones* instance;
    // Owned through unique_ptr so that the raw pointers held by armatures, and by EventTraceTest,
    // survive growth of the vector.
    mutable std::vector<std::unique_ptr<PlainProxy>> proxies;

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* data, void*) const override {
        return data ? data : BaseObject::borrowObject<PlainAtlas>();
    }
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const override {
        auto* armature = BaseObject::borrowObject<Armature>();
        proxies.push_back(std::make_unique<PlainProxy>());
        armature->init(dataPackage.armature, proxies.back().get(), proxies.back().get(), _dragonBones);
        return armature;
    }
    Slot* _buildSlot(const BuildArmaturePackage&, SlotData* slotData, Armature* armature) const override {
        auto* slot = BaseObject::borrowObject<PlainSlot>();
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

// Empty fields in the middle are kept and an empty one at the end is dropped: "spin:0:0:1::0"
// split at ':' gives "spin", "0", "0", "1", "", "0", while "a:" gives only "a".
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by)) out.push_back(part);
    return out;
}

using Dump = std::map<std::string, std::vector<double>>;

// Turns printed records into one map per dump. A "dump" line opens a new map; any other line is
// stored under its first two words, so "bone arm 1 0 0 1 5 6" becomes key "bone arm" with six
// numbers. The armature's text and the model's output both pass through here and are therefore
// compared in the same form.
std::vector<Dump> parseDumps(const std::string& text) {
    std::vector<Dump> dumps;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, name;
        fields >> kind >> name;
        if (kind == "dump") {
            dumps.emplace_back();
            continue;
        }
        std::vector<double> values;
        // Reading stops at the end of the line or at the first field that is not a number. A
        // deform record without vertices still gets its key, with an empty list.
        double v;
        while (fields >> v) values.push_back(v);
        // Records ahead of the first dump have no map to go into and are dropped.
        if (!dumps.empty()) dumps.back()[kind + " " + name] = values;
    }
    return dumps;
}

// The records of the model's "dump" for the armature's pose.
void dumpPose(Armature* armature, std::ostream& out) {
    out << "dump\n";
    for (Bone* bone : armature->getBones()) {
        const Matrix& m = bone->globalTransformMatrix;
        out << "bone " << bone->getName() << " " << m.a << " " << m.b << " " << m.c << " " << m.d << " "
            << m.tx << " " << m.ty << "\n";
    }
    // These records are keyed by slot name, so the order in which the slots are visited does not
    // affect them; only the "order" record below captures it.
    for (Slot* slot : armature->getSlots()) {
        const ColorTransform& c = slot->getColorTransform();
        out << "display " << slot->getName() << " " << slot->getDisplayIndex() << "\n";
        out << "color " << slot->getName() << " " << c.alphaMultiplier << " " << c.redMultiplier << " "
            << c.greenMultiplier << " " << c.blueMultiplier << " " << c.alphaOffset << " " << c.redOffset
            << " " << c.greenOffset << " " << c.blueOffset << "\n";
        out << "deform " << slot->getName();
        for (float v : slot->getDeformVertices().vertices) out << " " << v;
        out << "\n";
    }
    // The word "all" fills the name field that parseDumps expects, giving the key "order all".
    out << "order all";
    for (Slot* slot : armature->getSlots()) {
        const auto& setup = armature->getSetupSlots();
        // Writes each slot's index in the setup order, in the order getSlots gives now. With setup
        // A, B, C and current order C, A, B the record reads "2 0 1".
        out << " " << (std::find(setup.begin(), setup.end(), slot) - setup.begin());
    }
    out << "\n";
}

// Runs the script on the armature as the model does and prints the same records.
std::vector<Dump> runScript(DragonBones* instance, Armature* armature, const std::string& script) {
    Animation* animation = armature->getAnimation();
    std::ostringstream out;
    // With 17 significant digits a printed float reads back to the same value, so the text step
    // adds no error of its own to the comparison.
    out.precision(17);
    for (const std::string& command : split(script, ';')) {
        if (command.empty()) continue;
        std::vector<std::string> a = split(command, ':');
        // Pads to the command and its six possible arguments, so a[1] to a[6] can be read without
        // a length check; missing arguments are empty strings and take the defaults below.
        a.resize(7);
        const std::string& op = a[0];
        if (op == "play") {
            animation->play(a[1], a[2].empty() ? -1 : std::stoi(a[2]));
        } else if (op == "fadeIn") {
            // The fields are name, fade time, play count, layer, group and fade-out mode:
            // "fadeIn:walk:0:0:1:g:0" fades walk in at once on layer 1 in group "g" with mode 0.
            // The fade time has no default, as stof throws on an empty string, so a script must
            // give it; -1 asks for the time in the animation's data.
            animation->fadeIn(a[1], std::stof(a[2]), a[3].empty() ? -1 : std::stoi(a[3]),
                              a[4].empty() ? 0 : std::stoi(a[4]), a[5], a[6].empty() ? 3 : std::stoi(a[6]));
        } else if (op == "adv") {
            // Goes through the instance, so it moves only armatures that have been added to its
            // clock.
            instance->advanceTime(std::stof(a[1]));
        } else if (op == "stop") {
            animation->stop(a[1]);
        } else if (op == "mask") {
            // The state must already exist, so in a script mask, additive, weight come after the
            // play or fadeIn that creates it, and before the advance they should affect.
            animation->getState(a[1])->addBoneMask(a[2], true);
        } else if (op == "additive") {
            animation->getState(a[1])->additiveBlending = true;
        } else if (op == "weight") {
            animation->getState(a[1])->weight = std::stof(a[2]);
        } else if (op == "dump") {
            dumpPose(armature, out);
        } else {
            // ADD_FAILURE rather than FAIL, because the fatal macros return without a value and
            // cannot be used in a function that returns one. The script goes on with its next
            // command.
            ADD_FAILURE() << "unknown command " << command;
        }
    }
    return parseDumps(out.str());
}

// Every value of the model's dump in ours, within 1e-5 x max(1, |value|)
// (float32 against float64).
void expectDumpMatches(const Dump& got, const Dump& want, const std::string& label) {
    // Walks the model's keys only. A key found only in our dump goes unnoticed here, which is why
    // SampledPosesMatchTheFloat64Model compares the number of keys first.
    for (const auto& [key, values] : want) {
        auto found = got.find(key);
        // A fatal failure leaves only this function; the callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_NE(found, got.end()) << key;
        ASSERT_EQ(found->second.size(), values.size()) << key;
        for (std::size_t k = 0; k < values.size(); ++k) {
            // The tolerance is absolute for small values and relative for large ones: 0.00001 for
            // a value of 0.5, but 0.001 for a value of 100.
            EXPECT_NEAR(found->second[k], values[k], 1e-5 * std::fmax(1.0, std::fabs(values[k])))
                << label << " " << key << " [" << k << "]";
        }
    }
}

// One script for both sides: runScript interprets it here and the Python model receives the same
// string. A new command therefore has to be added to both.
struct Case {
    const char* what;
    const char* fixture;
    const char* armature;
    const char* script;
};

// Found by GoogleTest through its name; without it a failing case would be printed as raw bytes
// instead of its description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Times are sums of powers of two, so float and float64 playheads agree
// exactly; the frame positions they reach lie between key frames unless noted.
const Case kCases[] = {
    {"walk: curve, stepped display, deform, draw order; its play action hands over to idle", "hero.json", "hero",
     "play:walk;adv:0;dump;adv:0.125;dump;adv:0.125;dump;adv:0.25;dump;adv:0.25;dump;adv:0.5;dump"},
    {"idle loops: linear then held translate", "hero.json", "hero",
     "play:idle;adv:0.0625;dump;adv:0.25;dump;adv:0.5;dump;adv:0.25;dump"},
    {"idle fading into walk over 0.2 s", "hero.json", "hero",
     "play:idle;adv:0.25;fadeIn:walk:0.2;adv:0.0625;dump;adv:0.0625;dump;adv:0.0625;dump;adv:0.125;dump"},
    {"walk on a higher layer masked to the arm", "hero.json", "hero",
     "play:idle;fadeIn:walk:0:0:1:g:0;mask:walk:arm;adv:0.125;dump;adv:0.25;dump"},
    {"additive walk at half weight over idle", "hero.json", "hero",
     "play:idle;fadeIn:walk:0:0:1:g:0;additive:walk;weight:walk:0.5;adv:0.125;dump;adv:0.25;dump"},
    {"spin: short-way rotation, eased translate, 4-degree curve, eased colour, two plays", "playback.json", "rig",
     "play:spin;adv:0;dump;adv:0.0625;dump;adv:0.0625;dump;adv:0.125;dump;adv:0.125;dump;adv:0.25;dump;"
     "adv:0.5;dump"},
    {"wave fading in by its data's time over spin, then looping; stop holds the pose", "playback.json", "rig",
     "play:spin;adv:0.0625;fadeIn:wave:-1;adv:0.125;dump;adv:0.125;dump;adv:0.25;dump;stop:wave;adv:0.25;dump"},
    {"walk fading out into idle keeps walk's draw order, drops its deform", "hero.json", "hero",
     "play:walk;adv:0.125;fadeIn:idle:0.25;adv:0.125;dump;adv:0.25;dump"},
    {"a colour curve driven past its ends is clamped", "playback.json", "rig",
     "play:flare;adv:0.0625;dump;adv:0.125;dump"},
    {"two layers whose weights exceed one", "playback.json", "rig",
     "fadeIn:spin:0:0:1::0;fadeIn:wave:0:0:1::0;weight:wave:0.75;adv:0.125;dump;adv:0.0625;dump"},
};

class PlaybackTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { BaseObject::clearPool(0); }
};

TEST_P(PlaybackTest, SampledPosesMatchTheFloat64Model) {
    const Case& c = GetParam();
    const std::string skeleton = readFixture(c.fixture);
    const std::string atlas = readFixture("hero_tex.json");
    // Local to the body, so the factory and its instance are gone before TearDown clears the pool.
    auto factory = std::make_unique<PlainFactory>();
    ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
    ASSERT_NE(factory->parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "hero_tex"), nullptr);
    Armature* armature = factory->buildArmature(c.armature);
    ASSERT_NE(armature, nullptr);
    // Without this the "adv" commands would leave the armature's playhead where it is.
    factory->instance->getClock()->add(armature);

    const std::vector<Dump> got = runScript(factory->instance, armature, c.script);
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
    // The model works from the same skeleton file, armature name and script, and prints its
    // records to standard output.
    auto run = testsupport::spawn({"python3", dir + "dragonbones-runtime/playback_model.py",
                                   dir + "data/dragonbones/" + c.fixture, c.armature, c.script});
    const std::vector<Dump> want = parseDumps(run.out);
    // A model that fails to start or stops early prints no dump; this names the cause before the
    // size comparison would fail for a less obvious reason.
    ASSERT_FALSE(want.empty()) << "python3 model failed";
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Equal sizes, together with each of the model's keys being found in ours, mean that both
        // dumps hold the same keys.
        ASSERT_EQ(got[i].size(), want[i].size()) << "dump " << i;
        const std::string label = std::string(c.what) + ": dump " + std::to_string(i);
        ASSERT_NO_FATAL_FAILURE(expectDumpMatches(got[i], want[i], label));
    }
    armature->dispose();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackTest, ::testing::ValuesIn(kCases));

// Written with TEST_F, so it runs once and has no parameter: GetParam must not be called here,
// although the fixture class is parameterised.
TEST_F(PlaybackTest, ColourCurveOvershootGivesWholeBytesNotWrappedOnes) {
    const std::string skeleton = readFixture("playback.json");
    auto factory = std::make_unique<PlainFactory>();
    ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
    Armature* armature = factory->buildArmature("rig");
    ASSERT_NE(armature, nullptr);
    factory->instance->getClock()->add(armature);
    armature->getAnimation()->play("flare");
    factory->instance->advanceTime(0.125f);
    const ColorTransform& c = armature->getSlot("t")->getColorTransform();
    // The curve eases red past 1 and green below 0 halfway.
    EXPECT_EQ(c.redMultiplier, 1.0f);
    EXPECT_EQ(c.greenMultiplier, 0.0f);
    // Shows why the clamp matters when a colour becomes a byte. An unclamped 1.1 would give 280,
    // and 280 & 0xFF is 24, nearly black instead of full. A negative float converted to unsigned
    // is not even defined.
    EXPECT_EQ(std::uint8_t(unsigned(c.redMultiplier * 255.0f) & 0xFF), 255);
    EXPECT_EQ(std::uint8_t(unsigned(c.greenMultiplier * 255.0f) & 0xFF), 0);
    armature->dispose();
}

// Armatures of one skeleton play the same timelines; those in step share
// each sample, so one whose playhead is elsewhere must still get its own pose.
// Each of two armatures, advanced together after the first went ahead
// alone, against the model's run of its own times.
TEST_F(PlaybackTest, ArmaturesPlayingOneAnimationAtDifferentTimesEachGetTheirOwnPose) {
    struct Shared {
        const char* what;
        const char* animation;
        float ahead;  // the first armature's lone advance
    };
    // In frames at 30 per second, the lead of 0.0625 s is 1.875 frames and that of 0.3125 s is
    // 9.375, which is past the play action at frame 6.
    const Shared cases[] = {
        {"in step", "walk", 0.0f},
        {"between the same key frames", "walk", 0.0625f},
        {"a key frame apart, crossing the play action", "walk", 0.3125f},
        {"idle, half a play apart", "idle", 0.5f},
    };
    const std::string skeleton = readFixture("hero.json");
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/tests/";
    for (const Shared& c : cases) {
        SCOPED_TRACE(c.what);
        // A new factory for each case, so samples shared by the armatures of an earlier case
        // cannot help or disturb this one.
        auto factory = std::make_unique<PlainFactory>();
        ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
        Armature* first = factory->buildArmature("hero");
        Armature* second = factory->buildArmature("hero");
        ASSERT_TRUE(first && second);
        first->getAnimation()->play(c.animation);
        second->getAnimation()->play(c.animation);
        // Called on the armature itself and not through the clock, so the second one stays at time
        // 0. From here on both move together.
        first->advanceTime(c.ahead);
        factory->instance->getClock()->add(first);
        factory->instance->getClock()->add(second);
        std::ostringstream firstOut, secondOut;
        firstOut.precision(17);
        secondOut.precision(17);
        std::string steps;
        for (int step = 0; step < 5; ++step) {
            factory->instance->advanceTime(0.0625f);
            dumpPose(first, firstOut);
            dumpPose(second, secondOut);
            // Builds the model's script alongside the real steps, so both sides advance and dump
            // at the same moments. Five steps cover 0.3125 s.
            steps += ";adv:0.0625;dump";
        }
        const std::string play = std::string("play:") + c.animation;
        // The first run includes the lone advance and the second does not. std::to_string prints
        // six decimals, so 0.3125 becomes "0.312500" with nothing lost; a lead such as 0.0078125
        // would be rounded and the model would run at another time.
        const std::pair<std::string, std::string> runs[] = {
            {firstOut.str(), play + ";adv:" + std::to_string(c.ahead) + steps},
            {secondOut.str(), play + steps},
        };
        for (const auto& [text, script] : runs) {
            const std::vector<Dump> got = parseDumps(text);
            // The model plays a single armature on its own, so it cannot share samples and shows
            // what each of ours should look like alone.
            auto run = testsupport::spawn({"python3", dir + "dragonbones-runtime/playback_model.py",
                                           dir + "data/dragonbones/hero.json", "hero", script});
            const std::vector<Dump> want = parseDumps(run.out);
            ASSERT_EQ(got.size(), want.size()) << script;
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_NO_FATAL_FAILURE(expectDumpMatches(got[i], want[i], script + ": dump " + std::to_string(i)));
            }
        }
        first->dispose();
        second->dispose();
    }
}

// Event traces: "type state [name] [@bone] [#data]" in dispatch order; sound
// events reach the instance's event manager.
class EventTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string skeleton = readFixture("hero.json");
        const std::string atlas = readFixture("hero_tex.json");
        factory = std::make_unique<PlainFactory>();
        ASSERT_NE(factory->parseDragonBonesData(skeleton.data(), skeleton.size()), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(atlas.data(), atlas.size(), nullptr, "hero_tex"), nullptr);
        armature = factory->buildArmature("hero");
        ASSERT_NE(armature, nullptr);
        factory->instance->getClock()->add(armature);
        // Hero's skin includes a child armature display, so the factory may hold more than one
        // proxy. The right one is known by the armature that dbInit gave it.
        for (auto& each : factory->proxies) {
            if (each->armature == armature) proxy = each.get();
        }
        ASSERT_NE(proxy, nullptr);
        // The proxy listens for soundEvent too, yet the expected traces show sounds only with the
        // "manager: " prefix: a sound must reach the manager and not the armature's proxy.
        proxy->listened = {"start", "loopComplete", "complete", "fadeIn", "fadeInComplete", "fadeOut",
                           "fadeOutComplete", "frameEvent", "soundEvent"};
        factory->sounds.listened = {"soundEvent"};
    }
    void TearDown() override {
        // The factory goes first, so its instance is deleted before the pool is cleared.
        factory.reset();
        BaseObject::clearPool(0);
    }
    // Advances and returns what the armature's proxy and the sound manager got.
    std::vector<std::string> advance(float seconds) {
        // Both traces start empty, so the result holds only what this one advance raised.
        proxy->trace.clear();
        factory->sounds.trace.clear();
        // A callback may have deleted the instance and cleared the pointer; further advances then
        // return an empty trace. The proxy can still be read, since the factory owns it.
        if (factory && factory->instance) factory->instance->advanceTime(seconds);
        std::vector<std::string> out = proxy->trace;
        // The manager's lines are added after all of the proxy's. Order is kept within each group,
        // but the result does not tell how sounds fell between the other events.
        for (const std::string& line : factory->sounds.trace) out.push_back("manager: " + line);
        return out;
    }
    using Trace = std::vector<std::string>;
    std::unique_ptr<PlainFactory> factory;
    // Not owned: a pooled object that a callback may dispose during a test.
    Armature* armature = nullptr;
    // Points into factory->proxies and is valid until TearDown resets the factory.
    PlainProxy* proxy = nullptr;
};

TEST_F(EventTraceTest, WalkSoundsAtItsFramesThenItsPlayActionHandsOverToIdle) {
    armature->getAnimation()->play("walk", 2);
    // An advance of 0 is enough to raise the opening events and those of frame 0. The next one
    // reaches only frame 3.75, so nothing is due.
    EXPECT_EQ(advance(0), (Trace{"fadeIn walk", "fadeInComplete walk", "start walk", "manager: soundEvent - step"}));
    EXPECT_EQ(advance(0.125f), Trace{});
    // Frame 6 (0.2 s): the second step, and its play action waits for the next advance.
    EXPECT_EQ(advance(0.125f), Trace{"manager: soundEvent - step"});
    // The play action was passed at 0.25 s but is only buffered, so walk is still the last
    // animation until the advance that follows.
    EXPECT_EQ(armature->getAnimation()->getLastAnimationName(), "walk");
    EXPECT_EQ(advance(0.125f), (Trace{"fadeOut walk", "fadeOutComplete walk", "fadeIn idle", "fadeInComplete idle",
                                      "start idle"}));
    EXPECT_EQ(armature->getAnimation()->getLastAnimationName(), "idle");
}

TEST_F(EventTraceTest, IdlePlayedTwiceLoopsThenCompletesWithItsFrameEvents) {
    armature->getAnimation()->play("idle", 2);  // 20 frames at 30/s; "blink" at frame 10
    // Idle lasts about 0.667 s. The advances below reach 0.5 s (blink passed at 0.333), 0.75 s
    // (first play over), 1.25 s (blink again at 1.0) and 1.5 s (second play over at 1.333).
    EXPECT_EQ(advance(0), (Trace{"fadeIn idle", "fadeInComplete idle", "start idle"}));
    EXPECT_EQ(advance(0.5f), Trace{"frameEvent idle blink @body #1"});
    EXPECT_EQ(advance(0.25f), Trace{"loopComplete idle"});
    EXPECT_EQ(advance(0.5f), Trace{"frameEvent idle blink @body #1"});
    EXPECT_EQ(advance(0.25f), Trace{"complete idle"});
    EXPECT_EQ(advance(0.25f), Trace{});
    // One advance over both plays keeps their order.
    armature->getAnimation()->play("idle", 2);
    // The 1.5 s cover both plays and their 1.333 s, so blink, loop, blink and completion must all
    // come out of one call in time order. The fade-out lines belong to the earlier idle state,
    // which is replaced.
    EXPECT_EQ(advance(1.5f), (Trace{"fadeOut idle", "fadeOutComplete idle", "fadeIn idle", "fadeInComplete idle", "start idle", "frameEvent idle blink @body #1",
                                    "loopComplete idle", "frameEvent idle blink @body #1", "complete idle"}));
}

TEST_F(EventTraceTest, FadeInOverAPlayingAnimationRaisesBothStatesFades) {
    armature->getAnimation()->play("idle");
    advance(0.125f);
    armature->getAnimation()->fadeIn("walk", 0.2f);
    // At 0.125 s the fade of 0.2 s is still running, so both fades have begun but neither is
    // complete. At 0.25 s both are done, and walk has passed its second step at 0.2 s.
    EXPECT_EQ(advance(0.125f), (Trace{"fadeOut idle", "fadeIn walk", "start walk", "manager: soundEvent - step"}));
    EXPECT_EQ(advance(0.125f), (Trace{"fadeOutComplete idle", "fadeInComplete walk", "manager: soundEvent - step"}));
    // Once faded out, the idle state is removed, leaving only walk.
    EXPECT_EQ(armature->getAnimation()->getStates().size(), 1u);
}

TEST_F(EventTraceTest, ADisplayThatAskedOnlyForCompleteGetsOnlyThat) {
    // Narrows what SetUp asked for, before the animation starts, so the start and fade events have
    // no listener from the first advance on.
    proxy->listened = {"complete"};
    factory->sounds.listened.clear();
    armature->getAnimation()->play("idle", 1);
    EXPECT_EQ(advance(0), Trace{});
    EXPECT_EQ(advance(0.5f), Trace{});
    EXPECT_EQ(advance(0.5f), Trace{"complete idle"});
    // The exact count relies on earlier tests having cleared the pool. It shows that the one event
    // object used was given back and that the unheard events left no others behind.
    EXPECT_EQ(BaseObject::getPoolSize(EventObject::getTypeIndex()), 1u);  // back in the pool
}

// Callbacks that change the animation or the armature during dispatch:
// "idle" played once, advanced by 0, 0.5, 0.5 and 0.125 s.
struct CallbackCase {
    const char* what;
    const char* on;  // the event type whose callback acts
    // Receives the factory by reference so that a case can clear its instance pointer, as well as
    // the armature that raised the event.
    std::function<void(PlainFactory&, Armature*)> act;
    // The events of all four advances joined into one list, including those that the callback
    // itself brings about.
    std::vector<std::string> trace;
};

void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.what; }

// EventTraceTest already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CallbackTest : public EventTraceTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTest, StateStaysConsistent) {
    const CallbackCase& c = GetParam();
    bool acted = false;
    proxy->hook = [&](EventObject* e) {
        // Acts once only. In "fadeIn at start", walk raises a start event of its own, which would
        // otherwise set off the callback again.
        if (!acted && e->type == c.on) {
            acted = true;
            c.act(*factory, e->getArmature());
        }
    };
    armature->getAnimation()->play("idle", 1);
    Trace all;
    // The playhead would reach 0, 0.5, 1.0 and 1.125 s: blink falls in the second advance and the
    // end of idle in the third. The last shows what the callback's change leads to afterwards.
    for (float seconds : {0.0f, 0.5f, 0.5f, 0.125f}) {
        for (const std::string& line : advance(seconds)) all.push_back(line);
    }
    // Keeps a case from passing when its event never came and the callback did not run.
    EXPECT_TRUE(acted);
    EXPECT_EQ(all, c.trace);
}

// Each trace also proves what must not happen. After the stop at the frame event there is no
// "complete", because the playhead stands still; after disposal at the first event nothing
// follows, not even the completion of the fade.
const CallbackCase kCallbackCases[] = {
    {"fadeIn at start", "start", [](PlainFactory&, Armature* a) { a->getAnimation()->fadeIn("walk", 0.5f); },
     {"fadeIn idle", "fadeInComplete idle", "start idle",
      // idle fades out paused; walk sounds its two steps and buffers its play action
      "fadeOut idle", "fadeOutComplete idle", "fadeIn walk", "fadeInComplete walk", "start walk",
      "manager: soundEvent - step", "manager: soundEvent - step",
      // the action plays idle again (mode 3, no fade time)
      "fadeOut walk", "fadeOutComplete walk", "fadeIn idle", "fadeInComplete idle", "start idle",
      "frameEvent idle blink @body #1"}},
    {"stop at the frame event", "frameEvent", [](PlainFactory&, Armature* a) { a->getAnimation()->stop(""); },
     {"fadeIn idle", "fadeInComplete idle", "start idle", "frameEvent idle blink @body #1"}},
    {"play again at complete", "complete", [](PlainFactory&, Armature* a) { a->getAnimation()->play("idle"); },
     {"fadeIn idle", "fadeInComplete idle", "start idle", "frameEvent idle blink @body #1", "complete idle",
      "fadeOut idle", "fadeOutComplete idle", "fadeIn idle", "fadeInComplete idle", "start idle"}},
    {"dispose at start: no more events", "fadeIn", [](PlainFactory&, Armature* a) { a->dispose(); },
     {"fadeIn idle"}},
    {"instance deleted at the frame event", "frameEvent",
     [](PlainFactory& f, Armature*) {
         // The callback runs inside the instance's own advance, so deleting it directly would
         // destroy an object whose method is still on the call stack. requestDelete is used
         // instead.
         DragonBones::requestDelete(f.instance);
         // Tells advance() to skip the remaining steps and keeps the factory's destructor from
         // deleting the instance a second time.
         f.instance = nullptr;
     },
     {"fadeIn idle", "fadeInComplete idle", "start idle", "frameEvent idle blink @body #1"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CallbackTest, ::testing::ValuesIn(kCallbackCases));

TEST(EventObjectTest, ActionDataToInstanceWithAMissingArgumentDoesNothing) {
    auto* action = BaseObject::borrowObject<ActionData>();
    auto* event = BaseObject::borrowObject<EventObject>();
    action->type = ActionData::Type::Sound;
    action->name = "step";
    // The three calls lack the armature, then the action as well, then the event as well. The
    // action carries a type and a name, so a partly filled event would show up in the checks
    // below.
    EventObject::actionDataToInstance(action, event, nullptr);
    EventObject::actionDataToInstance(nullptr, event, nullptr);
    EventObject::actionDataToInstance(action, nullptr, nullptr);
    EXPECT_TRUE(event->type.empty());
    EXPECT_TRUE(event->name.empty());
    action->returnToPoolUnchecked();
    event->returnToPoolUnchecked();
    // There is no fixture here, so the test clears the pool itself after returning both objects.
    BaseObject::clearPool(0);
}

}  // namespace
}  // namespace dragonBones
