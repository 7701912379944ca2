/*
 * Converts between a reachability state and its scenario spelling. The two functions mirror each
 * other, so each enumerator's name parses back to the same state; matching is exact and
 * case-sensitive.
 */
#include "platform/services/device.h"

namespace platform {

std::optional<Reachability> parseReachability(std::string_view text) {
    if (text == "none") return Reachability::NotReachable;
    if (text == "carrier") return Reachability::ReachableViaCarrierDataNetwork;
    if (text == "wifi") return Reachability::ReachableViaLocalAreaNetwork;
    return std::nullopt;
}

std::string_view reachabilityName(Reachability r) {
    switch (r) {
        case Reachability::NotReachable: return "none";
        case Reachability::ReachableViaCarrierDataNetwork: return "carrier";
        case Reachability::ReachableViaLocalAreaNetwork: return "wifi";
    }
    // Reached only when the argument holds none of the three enumerators, as a cast could produce.
    return "none";
}

}  // namespace platform
