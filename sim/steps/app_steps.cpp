// The device and the app around the game: network reachability, background and foreground, the clocks,
// the player closing an ad; and what the ad networks, the store and the device show.
#include "platform/ads/ad_networks.h"
#include "platform/services/services.h"
#include "sim/steps/families.h"

namespace sim::steps {

namespace {

using platform::Services;
using platform::ads::AdNetworks;

// Runs before runNetwork and puts the text through the same parser, so the check and the run
// cannot disagree about which words are accepted.
void checkNetwork(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_string() || !platform::parseReachability(j.get<std::string>()))
        c.fail(p, "expected \"wifi\", \"carrier\" or \"none\", found " + j.dump());
}

// Dereferences the parsed value without testing it, so it depends on checkNetwork having accepted
// this body first.
void runNetwork(const Step& s, Runner& r) {
    r.engine().system<Services>().device().setReachability(*platform::parseReachability(s.body.get<std::string>()));
}

void checkApp(const Json& j, const JsonPath& p, const StepCheck& c) {
    // A JSON value that is not a string compares unequal to both words, so a number or null ends
    // in the same message without a separate type test.
    if (j != "background" && j != "foreground")
        c.fail(p, "expected \"background\" or \"foreground\", found " + j.dump());
}

void runApp(const Step& s, Runner& r) {
    // Whatever is not "background" counts as foreground here, which is right only because checkApp
    // has already narrowed the body to the two words.
    r.engine().system<AdNetworks>().setAppState(s.body == "background" ? platform::ads::AppState::Background
                                                                       : platform::ads::AppState::Foreground);
}

void checkTimeScale(const Json& j, const JsonPath& p, const StepCheck& c) {
    // The type is tested first because get<double> throws on a string or a list. Zero is accepted,
    // while -0.5 is refused.
    if (!j.is_number() || j.get<double>() < 0) c.fail(p, "expected a time scale 0 or more, found " + j.dump());
}

// Writes straight into the engine's time, so the scale stays in force until something writes it
// again.
void runTimeScale(const Step& s, Runner& r) { r.engine().time().timeScale = s.body.get<double>(); }

void checkClock(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (!j.is_string() ||
        (!platform::parseClockOffset(j.get<std::string>()) && !platform::parseDateTime(j.get<std::string>())))
        c.fail(p, "expected \"+4h\" (d, h, m, s) or \"yyyy-MM-dd HH:mm:ss\", found " + j.dump());
}

// A body that parses as an offset moves the clock from its present reading, and the rest are taken
// as an absolute date and time. With the clock at 10:00:00, "+4h" adds 14400 seconds and sets
// 14:00:00. The last branch dereferences without a test because checkClock has made sure that one
// of the two parsers takes the text.
void runClock(const Step& s, Runner& r) {
    auto& clock = r.engine().system<Services>().device().clock();
    const std::string text = s.body.get<std::string>();
    if (auto offset = platform::parseClockOffset(text))
        clock.set(clock.now().addSeconds(*offset));
    else
        clock.set(*platform::parseDateTime(text));
}

// The step carries no data, so true is the one accepted body; false is an error and not a way of
// saying "do nothing".
void checkCloseAd(const Json& j, const JsonPath& p, const StepCheck& c) {
    if (j != true) c.fail(p, "expected true, found " + j.dump());
}

void runCloseAd(const Step& s, Runner& r) {
    // Whether an ad was there to close is known only while running, so that failure is reported
    // against the step here and not in checkCloseAd.
    if (!r.engine().system<AdNetworks>().closeFullScreenAd()) r.report(s, "no full-screen ad on screen");
}

// ---- checks ----

void checkStoreForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    const Json& j = e["store"];
    Form f{j, p.key("store"), c};
    f.object({"key", "value", "absent"});
    f.string("key");
    f.boolean("absent", false);
    // Equal answers mean that both members are there or that neither is, and both cases are
    // refused. Exactly one of them must be given.
    if (j.contains("value") == j.contains("absent")) c.fail(f.path, "needs \"value\" or \"absent\"");
    if (j.contains("value") && !j["value"].is_string() && !j["value"].is_number_integer())
        c.fail(f.path.key("value"), "expected an integer or a string, found " + j["value"].dump());
}

// Compares the device store's entry with the expected one as JSON, so the type counts as well as
// the text: a stored string "5" does not equal the integer 5.
Found testStore(const Step& s, Runner& r) {
    const Json& j = s.body["store"];
    auto v = r.engine().system<Services>().store().get(j["key"].get<std::string>());
    Json now;
    if (v) now = std::holds_alternative<int32_t>(*v) ? Json(std::get<int32_t>(*v)) : Json(std::get<std::string>(*v));
    // The flag can ask for either outcome. With "absent": true and a stored 3 the result is "holds
    // 3"; with "absent": false a key that holds some value passes, whatever the value is.
    if (j.contains("absent")) {
        bool absent = !v;
        return absent == j["absent"].get<bool>() ? holds() : found(v ? "holds " + now.dump() : "absent");
    }
    // A missing key must be answered before the comparison below, where the value would still be
    // JSON null.
    if (!v) return found("absent");
    return now == j["value"] ? holds() : found(now.dump());
}

void checkOpenedForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    if (!e["opened"].is_string()) c.fail(p.key("opened"), "expected an address, found " + kindName(e["opened"]));
}

// Compares the whole address exactly, with only the last one opened. An empty address from the
// device is worded as "nothing opened" when the check does not hold.
Found testOpened(const Step& s, Runner& r) {
    std::string_view last = r.engine().system<Services>().device().lastOpenedURL();
    if (last == s.body["opened"].get<std::string>()) return holds();
    return found(last.empty() ? "nothing opened" : Json(std::string(last)).dump());
}

// A name can parse as an ad format and still be refused here, because the format must also be one
// that covers the screen.
bool namesFullScreenFormat(std::string_view name) {
    auto f = platform::ads::parseAdFormat(name);
    return f && platform::ads::isFullScreen(*f);
}

// "\"interstitial\", \"rewarded\", \"appOpen\"".
std::string fullScreenFormatList() {
    // Built from the format table, so the error text follows it when a full-screen format is added
    // or removed.
    std::string s;
    for (const auto& info : platform::ads::kAdFormats)
        if (info.fullScreen) s += (s.empty() ? "\"" : ", \"") + std::string(info.name) + "\"";
    return s;
}

void checkOnScreenForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    const Json& v = e["onScreen"];
    if (!v.is_string() || (v != "none" && !namesFullScreenFormat(v.get<std::string>())))
        c.fail(p.key("onScreen"), "expected " + fullScreenFormatList() + " or \"none\", found " + v.dump());
}

Found testOnScreen(const Step& s, Runner& r) {
    std::string_view now = r.engine().system<AdNetworks>().onScreenName();
    return now == s.body["onScreen"].get<std::string>() ? holds() : found(Json(std::string(now)).dump());
}

void checkBannerForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    Form f{e["banner"], p.key("banner"), c};
    f.object({"network", "visible"});
    f.string("network");
    f.boolean("visible");
    // Must come after the two field checks: reading the network as a string needs it to be present
    // and to be a string.
    if (!platform::ads::parseNetwork(e["banner"]["network"].get<std::string>()))
        c.fail(f.path.key("network"), "expected \"admob\" or \"mediation\", found " + e["banner"]["network"].dump());
}

// "visible": false holds both for a hidden banner and for a network with no banner at all. Whether
// a view exists is asked only after a mismatch, to tell those two apart in the message.
Found testBanner(const Step& s, Runner& r) {
    const Json& b = s.body["banner"];
    auto& ads = r.engine().system<AdNetworks>();
    auto n = *platform::ads::parseNetwork(b["network"].get<std::string>());
    bool visible = ads.bannerVisible(n);
    if (visible == b["visible"].get<bool>()) return holds();
    return found(visible ? "shown" : ads.bannerExists(n) ? "exists, not shown" : "no banner view");
}

void checkFrameRateForm(const Json& e, const JsonPath& p, const StepCheck& c) {
    // A number written as 60.0 is a floating-point value in JSON and is refused; it has to be
    // written as 60.
    if (!e["frameRate"].is_number_integer())
        c.fail(p.key("frameRate"), "expected an integer, found " + e["frameRate"].dump());
}

// Reads the rate the game has asked for, not a measured one.
Found testFrameRate(const Step& s, Runner& r) {
    int now = r.engine().time().targetFrameRate;
    return now == s.body["frameRate"].get<int>() ? holds() : found(std::to_string(now));
}

}  // namespace

// An action's check and run functions receive the value under the step's name as the body itself,
// so checkApp sees "background" and not the object around it.
void addAppActions(std::vector<ActionKind>& a) {
    a.push_back({"network", {}, checkNetwork, runNetwork});
    a.push_back({"app", {}, checkApp, runApp});
    a.push_back({"timeScale", {}, checkTimeScale, runTimeScale});
    a.push_back({"clock", {}, checkClock, runClock});
    a.push_back({"closeAd", {}, checkCloseAd, runCloseAd});
}

// Unlike the actions, these functions receive the whole entry and look up their own key in it. The
// braces are empty because they read nothing beside that key; compare "log", which lists "level"
// there.
void addAppChecks(std::vector<CheckKind>& k) {
    k.push_back({"store", {}, checkStoreForm, testStore});
    k.push_back({"opened", {}, checkOpenedForm, testOpened});
    k.push_back({"onScreen", {}, checkOnScreenForm, testOnScreen});
    k.push_back({"banner", {}, checkBannerForm, testBanner});
    k.push_back({"frameRate", {}, checkFrameRateForm, testFrameRate});
}

}  // namespace sim::steps
