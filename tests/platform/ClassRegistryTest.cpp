/*
 * Checks a registry that finds a factory by class name and base type. Three classes under two
 * bases are registered by macro at namespace scope, so they are in place before a test body runs.
 * The tests then look them up by name, create objects through the factories and list the names.
 * Lookups go through static functions, with no registry object of a test's own.
 */
#include "platform/runtime/ClassRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using platform::ClassRegistry;

namespace {

struct Service {
    virtual ~Service() = default;
    virtual std::string greeting() const = 0;
};

// A second base unrelated to Service, so that a registered name can be asked for under the wrong
// base.
struct Channel {
    virtual ~Channel() = default;
};

struct RegistryTestService final : Service {
    std::string greeting() const override { return "service"; }
};

struct RegistryTestOtherService final : Service {
    std::string greeting() const override { return "other"; }
};

struct RegistryTestChannel final : Channel {};

PLATFORM_REGISTER_CLASS(RegistryTestService, Service);
PLATFORM_REGISTER_CLASS(RegistryTestOtherService, Service);
PLATFORM_REGISTER_CLASS(RegistryTestChannel, Channel);

} // namespace

TEST(ClassRegistry, CreatesAClassRegisteredAtStaticInitByItsName) {
    struct Case { const char* name; const char* greeting; };
    for (Case c : {Case{"RegistryTestService", "service"}, Case{"RegistryTestOtherService", "other"}}) {
        auto create = ClassRegistry::lookup<Service>(c.name);
        // Fatal on null, because the next statement calls through this pointer.
        ASSERT_NE(create, nullptr) << c.name;
        std::unique_ptr<Service> service = create();
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(service->greeting(), c.greeting);
    }
}

TEST(ClassRegistry, UnknownNameOrAnotherBaseGivesNull) {
    EXPECT_EQ(ClassRegistry::lookup<Service>("NoSuchClass"), nullptr);
    EXPECT_EQ(ClassRegistry::lookup<Service>(""), nullptr);
    // This name is registered, but under Channel. The base takes part in the match, so the next
    // line finds the same name.
    EXPECT_EQ(ClassRegistry::lookup<Service>("RegistryTestChannel"), nullptr);
    EXPECT_NE(ClassRegistry::lookup<Channel>("RegistryTestChannel"), nullptr);
}

TEST(ClassRegistry, FirstRegistrationOfANameWins) {
    // Refused with a log line; debug builds also stop there.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(ClassRegistry::registerClass<Service>(
                           "RegistryTestService",
                           +[]() -> std::unique_ptr<Service> { return std::make_unique<RegistryTestOtherService>(); })),
                       "registered twice");
    // The first factory must still answer: the refused one would have made an object that says
    // "other".
    EXPECT_EQ(ClassRegistry::lookup<Service>("RegistryTestService")()->greeting(), "service");
    // A null factory is refused and leaves no entry behind.
    EXPECT_FALSE(ClassRegistry::registerClass<Service>("Empty", nullptr));
    EXPECT_EQ(ClassRegistry::lookup<Service>("Empty"), nullptr);
}

TEST(ClassRegistry, ListsRegisteredNamesSorted) {
    std::vector<std::string> names = ClassRegistry::names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Asks only that these names are present, so further registrations in the same binary do no
    // harm.
    for (const char* name : {"RegistryTestChannel", "RegistryTestOtherService", "RegistryTestService"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}
