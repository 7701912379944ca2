/*
 * Checks the event type that ad callbacks go through: handlers run in subscription order, each
 * tied to an owner, and fall away when that owner is destroyed. The second test changes the
 * subscriptions from inside a running handler, which must neither disturb the current fire nor run
 * handlers that have just lost their owner.
 */
#include "platform/ads/ad_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::ads {
namespace {

struct Owner : Tracked {};

void fire(Event<int>& e, int v) { detail::EventAccess::fire(e, v); }

TEST(AdEvent, HandlersRunInSubscriptionOrderAndStopWithTheirOwner) {
    Event<int> e;
    Owner a;
    auto b = std::make_unique<Owner>();
    std::vector<std::string> got;
    e.subscribe(a, [&](int v) { got.push_back("a" + std::to_string(v)); });
    e.subscribe(*b, [&](int v) { got.push_back("b" + std::to_string(v)); });
    fire(e, 1);
    b.reset();
    fire(e, 2);
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "a2"}));
    // The dead owner's handler is no longer counted, not merely skipped.
    EXPECT_EQ(e.handlerCount(), 1);
}

TEST(AdEvent, ChangesDuringAFireTakeEffectSafely) {
    Event<int> e;
    Owner keep;
    auto dies = std::make_unique<Owner>();
    std::vector<std::string> got;
    // Declared before the subscription so that the handler can refer to its own id; the id is
    // assigned by the time the event fires.
    HandlerId self;
    self = e.subscribe(keep, [&](int) {
        got.push_back("once");
        e.unsubscribe(self);
        e.subscribe(keep, [&](int) { got.push_back("added"); });  // waits for the next fire
        dies.reset();                                             // the next handler's owner goes
    });
    e.subscribe(*dies, [&](int) { got.push_back("dead owner"); });
    fire(e, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"once"}));
    fire(e, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"once", "added"}));
    e.unsubscribe(HandlerId{12345});  // unknown ids are harmless
    // Already removed during the first fire, so this changes nothing; the one handler left is the
    // one added there.
    e.unsubscribe(self);
    EXPECT_EQ(e.handlerCount(), 1);
}

}  // namespace
}  // namespace platform::ads
