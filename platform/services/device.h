#pragma once
// Device services the game asks the phone for: network reachability, the local clock, and opening
// an address in the system's browser or store application.
//
// In the headless engine nothing is launched: openURL only records the address, so that a test or
// a scenario can check what the game asked to open. Reachability is whatever the caller sets.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/datetime.h"

namespace platform {

enum class Reachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// "none", "carrier", "wifi" (the scenario spellings); absent for anything else.
std::optional<Reachability> parseReachability(std::string_view text);
std::string_view reachabilityName(Reachability r);

class Device {
public:
    // A fresh device is on wifi, the common case for a player.
    Reachability reachability() const { return reachability_; }
    void setReachability(Reachability r) { reachability_ = r; }

    LocalClock& clock() { return clock_; }
    const LocalClock& clock() const { return clock_; }

    // Records the address and returns at once; the game expects no answer.
    void openURL(std::string address) { opened_.push_back(std::move(address)); }
    // Every address asked for, oldest first.
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // The last address asked for; empty when none was.
    std::string_view lastOpenedURL() const { return opened_.empty() ? std::string_view() : opened_.back(); }

private:
    Reachability reachability_ = Reachability::ReachableViaLocalAreaNetwork;
    LocalClock clock_;
    std::vector<std::string> opened_;
};

}  // namespace platform
