// The factory's life against the middleware manager's frames: destroyed
// from inside an advance, while registered, with a second factory around,
// and skeleton data removed under a live armature; files that are not what
// their names say.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/dragonbones-adaptor/CCFactory.h"
#include "tests/dragonbones-runtime/Fixtures.h"
#include "tests/middleware/MiddlewareFixture.h"
#include "tests/support/Spawn.h"

namespace {

using namespace dragonBones;
using engine::middleware::MiddlewareManager;
using engine::middleware::Texture2D;

// A proxy of the test's own whose render runs a hook.
class HookProxy : public IArmatureProxy {
public:
    Armature* armature = nullptr;
    int updates = 0, clears = 0;
    std::function<void()> onUpdate;
    bool hasDBEventListener(const std::string&) const override { return false; }
    void dispatchDBEvent(const std::string&, EventObject*) override {}
    void addDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void removeDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void dbInit(Armature* value) override { armature = value; }
    void dbClear() override { armature = nullptr; ++clears; }
    void dbUpdate() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
    void dispose(bool) override {}
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return nullptr; }
};

class FactoryLifeTest : public mwtest::MiddlewareTest {
protected:
    void SetUp() override {
        mwtest::MiddlewareTest::SetUp();
        texture = new Texture2D();
        texture->setPixelsWide(128);
        texture->setPixelsHigh(128);
        texture->setRealTextureIndex(4);
    }
    void TearDown() override {
        CCFactory::destroyFactory();
        BaseObject::clearPool(0);
        texture->release();
        mwtest::MiddlewareTest::TearDown();
    }
    CCFactory* loadHero() {
        CCFactory* factory = CCFactory::getFactory();
        std::string hero = readFixture("hero.json"), atlas = readFixture("hero_tex.json");
        factory->parseDragonBonesData(hero.data(), hero.size());
        factory->BaseFactory::parseTextureAtlasData(atlas.data(), atlas.size(), texture, "hero_tex");
        return factory;
    }
    // An armature of "prop" with a test proxy, on the shared clock.
    Armature* hooked(HookProxy& proxy) {
        auto* armature = BaseObject::borrowObject<Armature>();
        armature->init(CCFactory::getFactory()->getArmatureData("prop"), &proxy, &proxy,
                       CCFactory::getFactory()->getDragonBones());
        CCFactory::getClock()->add(armature);
        return armature;
    }
    Texture2D* texture = nullptr;
};

TEST_F(FactoryLifeTest, DestroyFactoryFromARenderDuringTheFrameWaitsForTheAdvanceToEnd) {
    loadHero();
    CCArmatureDisplay* display = CCFactory::getFactory()->buildArmatureDisplay("hero");
    display->retain();
    HookProxy proxy;
    Armature* armature = hooked(proxy);
    bool clearedInside = true;
    proxy.onUpdate = [&] {
        CCFactory::destroyFactory();
        clearedInside = proxy.clears > 0 || !CCFactory::isInit();
    };
    MiddlewareManager::getInstance()->update(0);
    EXPECT_FALSE(clearedInside);
    EXPECT_FALSE(CCFactory::isInit());
    EXPECT_EQ(proxy.clears, 1);
    EXPECT_TRUE(armature->isInPool());
    EXPECT_EQ(display->getArmature(), nullptr);
    // Frames after it call nothing deleted.
    MiddlewareManager::getInstance()->update(0);
    display->dispose(true);
    display->release();
}

TEST_F(FactoryLifeTest, DestroyFactoryFromADirectClockAdvance) {
    loadHero();
    HookProxy proxy;
    Armature* armature = hooked(proxy);
    proxy.onUpdate = [] { CCFactory::destroyFactory(); };
    CCFactory::getClock()->advanceTime(0.1f);
    EXPECT_FALSE(CCFactory::isInit());
    EXPECT_TRUE(armature->isInPool());
    EXPECT_EQ(CCFactory::getClock(), nullptr);
}

TEST_F(FactoryLifeTest, DestroyFactoryWhileRegisteredFromAnotherUpdater) {
    loadHero();
    CCFactory::getFactory()->buildArmatureDisplay("hero");
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    EXPECT_TRUE(manager->isRegistered(CCFactory::getFactory()));
    mwtest::QuadNode node(manager);
    node.render = false;
    node.onUpdate = [](mwtest::QuadNode*) { CCFactory::destroyFactory(); };
    manager->addTimer(&node);
    manager->update(0);
    manager->update(0);
    EXPECT_FALSE(CCFactory::isInit());
    EXPECT_EQ(manager->registeredCount(), 1u);
    manager->removeTimer(&node);
    manager->update(0);
}

TEST_F(FactoryLifeTest, RemovedSkeletonDataIsPooledWhenItsLastArmatureIsCleared) {
    CCFactory* factory = loadHero();
    CCArmatureDisplay* display = factory->buildArmatureDisplay("hero");
    DragonBonesData* data = factory->getDragonBonesData("hero");
    factory->removeDragonBonesData("hero");
    EXPECT_EQ(factory->getDragonBonesData("hero"), nullptr);
    MiddlewareManager::getInstance()->update(0);
    MiddlewareManager::getInstance()->update(0);
    EXPECT_FALSE(data->isInPool());
    EXPECT_GT(MiddlewareManager::getInstance()->getVB().length(), 0u);
    display->dispose(true);
    MiddlewareManager::getInstance()->update(0);
    EXPECT_TRUE(data->isInPool());
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = testsupport::tempPath(name);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return path;
}

TEST_F(FactoryLifeTest, FilesThatAreNotWhatTheirNamesSayGiveNull) {
    CCFactory* factory = CCFactory::getFactory();
    // A binary container cut inside its header, read as bytes.
    std::string header("DBDT\x01\x00\x00\x00\xff\x00\x00\x00{\"na", 16);
    std::string truncated = writeFile("cut.dbbin", header);
    EXPECT_EQ(factory->loadDragonBonesData(truncated, "cut"), nullptr);
    EXPECT_EQ(factory->parseDragonBonesDataOnly(truncated), nullptr);
    // ".json" anywhere reads text: a container in a ".json.bak" file goes to
    // the same parse, which tells it by its magic.
    std::string bak = writeFile("hero.json.bak", header);
    EXPECT_EQ(factory->loadDragonBonesData(bak, "bak"), nullptr);
    EXPECT_EQ(factory->getDragonBonesData("bak"), nullptr);
    // JSON text in a ".json.bak" file loads.
    std::string text = writeFile("hero2.json.bak", readFixture("hero.json"));
    EXPECT_NE(factory->loadDragonBonesData(text, "hero2"), nullptr);
    for (auto& path : {truncated, bak, text}) std::remove(path.c_str());
}

TEST_F(FactoryLifeTest, ASecondFactoryIsDetachedByDestroyFactory) {
    loadHero();
    auto* second = new CCFactory();
    EXPECT_EQ(second->getDragonBones(), CCFactory::getFactory()->getDragonBones());
    std::string hero = readFixture("hero.json");
    second->parseDragonBonesData(hero.data(), hero.size(), "again");
    CCFactory::destroyFactory();
    MiddlewareManager::getInstance()->update(0);
    EXPECT_EQ(second->getDragonBones(), nullptr);
    EXPECT_EQ(second->buildArmatureDisplay("hero", "again"), nullptr);
    second->remove(nullptr);
    EXPECT_EQ(second->getSoundEventManager(), nullptr);
    delete second;
    // A new factory makes a new instance and registers again.
    CCFactory* fresh = CCFactory::getFactory();
    EXPECT_NE(fresh->getDragonBones(), nullptr);
    EXPECT_TRUE(MiddlewareManager::getInstance()->isRegistered(fresh));
}

// Events through the engine's displays: sounds reach the factory's
// event-manager display, each display gets only the types it asked for,
// and a callback that destroys the factory is deferred to the frame's end.
TEST_F(FactoryLifeTest, EventsReachTheirDisplaysAndACallbackMayDestroyTheFactory) {
    CCFactory* factory = loadHero();
    std::vector<std::string> sounds, asked, all;
    CCArmatureDisplay* manager = factory->getSoundEventManager();
    ASSERT_NE(manager, nullptr);
    manager->addDBEventListener("soundEvent", nullptr);
    manager->setDBEventCallback([&](EventObject* e) { sounds.push_back(e->type + " " + e->name); });
    CCArmatureDisplay* onlyComplete = factory->buildArmatureDisplay("hero");
    CCArmatureDisplay* every = factory->buildArmatureDisplay("hero");
    ASSERT_TRUE(onlyComplete && every);
    onlyComplete->addDBEventListener("complete", nullptr);
    onlyComplete->setDBEventCallback([&](EventObject* e) { asked.push_back(e->type); });
    for (const char* type : {"start", "complete", "frameEvent", "soundEvent"}) every->addDBEventListener(type, nullptr);
    bool destroyedInside = false;
    every->setDBEventCallback([&](EventObject* e) {
        all.push_back(e->type + " " + e->getAnimationState()->name);
        if (e->type == "frameEvent") {
            CCFactory::destroyFactory();
            destroyedInside = !CCFactory::isInit();
        }
    });
    onlyComplete->getAnimation()->play("idle", 1);
    every->getAnimation()->play("walk", 1);
    MiddlewareManager* frames = MiddlewareManager::getInstance();
    frames->update(0);
    EXPECT_EQ(sounds, std::vector<std::string>{"soundEvent step"});
    EXPECT_EQ(all, std::vector<std::string>{"start walk"});
    frames->update(0.25f);  // walk's frame 6: the second step and its play action
    EXPECT_EQ(sounds, (std::vector<std::string>{"soundEvent step", "soundEvent step"}));
    // The action plays idle (looping: its data's play times) and its blink
    // destroys the factory; the other display's idle completes (20 frames at
    // 30/s) in the same frame.
    frames->update(0.5f);
    EXPECT_EQ(asked, std::vector<std::string>{"complete"});
    EXPECT_EQ(all, (std::vector<std::string>{"start walk", "start idle", "frameEvent idle"}));
    EXPECT_FALSE(destroyedInside);
    EXPECT_FALSE(CCFactory::isInit());
    frames->update(0.25f);
}

}  // namespace
