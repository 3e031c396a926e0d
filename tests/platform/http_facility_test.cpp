/*
 * Checks which HTTP facility is current: the network one by default, or a scripted one while it is
 * installed.
 */
#include <gtest/gtest.h>

#include "platform/engine/http/network_facility.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"

using Vexel::Http::Facility;

TEST(HttpFacility, TheNetworkFacilityServesUntilAnotherIsInstalled) {
    TestSupport::TestPlayer player;
    Facility& first = Facility::Current();
    EXPECT_NE(dynamic_cast<Vexel::Http::NetworkFacility*>(&first), nullptr);
    EXPECT_EQ(&Facility::Current(), &first);  // made once

    Vexel::Http::ScriptedFacility fake;
    Facility::Install(&fake);
    EXPECT_EQ(&Facility::Current(), &fake);
    // Installing null brings back the same network facility object, not a new one.
    Facility::Install(nullptr);
    EXPECT_EQ(&Facility::Current(), &first);
}

TEST(HttpFacility, AFacilityDestroyedWhileInstalledUninstallsItself) {
    TestSupport::TestPlayer player;
    {
        // Leaving the scope without uninstalling must not leave Current pointing at a destroyed
        // object.
        Vexel::Http::ScriptedFacility fake;
        Facility::Install(&fake);
        EXPECT_EQ(&Facility::Current(), &fake);
    }
    EXPECT_NE(dynamic_cast<Vexel::Http::NetworkFacility*>(&Facility::Current()), nullptr);
}
