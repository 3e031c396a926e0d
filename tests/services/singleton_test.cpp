/*
 * Checks how single instances come and go: a duplicate component gives way to the first, a
 * destroyed instance makes room for a new one, and a service instance is one shared object. Hub
 * counts its creation hook in g_created, which tests compare with a value taken at their start.
 * Hub::instance is static and is read directly to see which component currently holds the place.
 */
#include <gtest/gtest.h>

#include "tests/support/test_player.h"
#include "zentlib/services/script_execution_order.h"
#include "zentlib/services/service_base.h"
#include "zentlib/services/singleton_dont_destroy.h"

using namespace Zentro::Zentlib;

namespace {
// Hooks run in this program; each test counts from its own start, so the
// program also passes when run whole in one process.
int g_created = 0;

// The order is given as a template argument and is read back below both from the class and from a
// live component.
class Hub : public SingletonDontDestroy<Hub>, public ScriptExecutionOrder<-1> {
  protected:
    void OnSingletonCreated() override { ++g_created; }
};

class Sibling : public Vexel::Component {};

// Never handed to a host here, so the counter moves only when the test calls the hook itself.
class CountingService : public ServiceBase, public ServiceInstance<CountingService> {
  public:
    int awakened = 0;
    void OnServiceAwake() override { ++awakened; }
};
}  // namespace

TEST(SingletonDontDestroy, ASecondComponentDestroysItsOwnObjectAndTheFirstSurvivesSceneLoads) {
    TestSupport::TestPlayer player;
    const int createdBefore = g_created;
    player->world().RegisterScene("Home",
                                  [] { Vexel::GameObject::Create("Hub")->AddComponent<Hub>(); });
    player->world().RegisterScene("Map", [] {
        auto* second = Vexel::GameObject::Create("Hub copy");
        // Added before the Hub, so it is already on the object when the duplicate gives way.
        second->AddComponent<Sibling>();
        second->AddComponent<Hub>();
    });
    player->world().LoadSceneNow("Home");
    // Kept so that the check after the second scene load compares identity, not just that some Hub
    // exists.
    Hub* first = Hub::instance;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->gameObject()->survivesSceneLoad());
    player->world().LoadSceneNow("Map");
    player->RunFrames(1);
    EXPECT_EQ(Hub::instance, first);
    EXPECT_FALSE(first->IsDestroyed());
    EXPECT_EQ(Vexel::GameObject::Find("Hub copy"), nullptr)
        << "the whole object, with its other components";
    EXPECT_EQ(g_created - createdBefore, 1) << "the second one's hook never runs";
    EXPECT_EQ(Hub::scriptExecutionOrder, -1);
    EXPECT_EQ(first->executionOrder(), -1);
}

TEST(SingletonDontDestroy, ADestroyedInstanceCountsAsAbsent) {
    TestSupport::TestPlayer player;
    const int createdBefore = g_created;
    auto* a = Vexel::GameObject::Create("A")->AddComponent<Hub>();
    Vexel::Destroy(a->gameObject());
    // No frame runs after Destroy, so the instance must read as null at once.
    EXPECT_EQ(Hub::instance, nullptr);
    auto* b = Vexel::GameObject::Create("B")->AddComponent<Hub>();
    EXPECT_EQ(Hub::instance, b);
    // Both components became the instance in turn, so the hook ran once for each.
    EXPECT_EQ(g_created - createdBefore, 2);
}

TEST(ServiceInstance, IsCreatedOnFirstReadWithItsDefaultsAndStaysTheSame) {
    auto& first = CountingService::Instance();
    EXPECT_EQ(first.awakened, 0);
    // The call goes through the first reference and is counted through a later Instance(), which a
    // copy would not show.
    first.OnServiceAwake();
    EXPECT_EQ(&CountingService::Instance(), &first);
    EXPECT_EQ(CountingService::Instance().awakened, 1);
}
