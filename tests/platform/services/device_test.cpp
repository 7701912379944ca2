/*
 * Pins down the text names of the reachability states and the state a Device keeps: its
 * reachability, the addresses opened through it and its clock. Each test builds what it needs
 * itself, so the tests can run in any order.
 */
#include "platform/services/device.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Device, ReachabilityNames) {
    EXPECT_EQ(parseReachability("none"), Reachability::NotReachable);
    EXPECT_EQ(parseReachability("carrier"), Reachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(parseReachability("wifi"), Reachability::ReachableViaLocalAreaNetwork);
    // Names must match in full and in case: a capital, a trailing space or the enumerator's own
    // spelling gives no value.
    for (std::string_view bad : {"", "WiFi", "wifi ", "lan", "NotReachable"})
        EXPECT_FALSE(parseReachability(bad)) << bad;
    for (Reachability r : {Reachability::NotReachable, Reachability::ReachableViaCarrierDataNetwork,
                           Reachability::ReachableViaLocalAreaNetwork})
        EXPECT_EQ(parseReachability(reachabilityName(r)), r);
}

TEST(Device, RecordsOpenedAddressesAndHoldsTheClock) {
    Device device;
    EXPECT_EQ(device.reachability(), Reachability::ReachableViaLocalAreaNetwork);
    device.setReachability(Reachability::NotReachable);
    EXPECT_EQ(device.reachability(), Reachability::NotReachable);

    EXPECT_EQ(device.lastOpenedURL(), "");
    device.openURL("https://example.com/privacy");
    device.openURL("market://details?id=example");
    EXPECT_EQ(device.lastOpenedURL(), "market://details?id=example");
    EXPECT_EQ(device.openedURLs(),
              (std::vector<std::string>{"https://example.com/privacy", "market://details?id=example"}));

    // 4 * 3600 is 14400 seconds, so the clock must read exactly 13:00:00, with no real time added.
    const auto t = *parseDateTime("2024-05-03 09:00:00");
    device.clock().set(t);
    device.clock().advance(4 * 3600);
    EXPECT_EQ(device.clock().now(), t.addHours(4));
}

}  // namespace
}  // namespace platform
