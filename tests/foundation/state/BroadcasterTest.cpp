/*
 * Tests the two parts that carry state changes to their observers: a Broadcaster calls its
 * connected slots for as long as their connection objects live, and a StateValue announces real
 * changes through such a broadcaster. It also pins how a StateValue turns JSON of the wrong shape
 * into a defined value instead of failing.
 */
#include "foundation/state/StateValue.h"

#include <gtest/gtest.h>

namespace brantel::foundation
{
TEST (Broadcaster, ScopedConnectionsEndWithTheirOwner)
{
    Broadcaster<int> broadcaster;
    int sum = 0;
    {
        auto a = broadcaster.connect ([&sum] (int v) { sum += v; });
        auto b = broadcaster.connect ([&sum] (int v) { sum += 10 * v; });
        broadcaster (1);
        // Both slots ran: 1 + 10 * 1 = 11.
        EXPECT_EQ (sum, 11);
    }
    broadcaster (1);
    EXPECT_EQ (sum, 11);
    EXPECT_EQ (broadcaster.numSlots(), 0u);
}

TEST (Broadcaster, SlotsMayDisconnectDuringEmission)
{
    Broadcaster<> broadcaster;
    int firstCalls = 0, secondCalls = 0;
    // Declared before the first slot, whose lambda captures it by reference, and filled only after
    // that slot is connected.
    ScopedConnection second;
    auto first = broadcaster.connect ([&]
                                 {
                                     ++firstCalls;
                                     second.reset(); // removes a later slot mid-emission
                                 });
    second = broadcaster.connect ([&] { ++secondCalls; });

    broadcaster();
    broadcaster();
    EXPECT_EQ (firstCalls, 2);
    // Zero calls means the removed slot is skipped even in the emission that was already under
    // way.
    EXPECT_EQ (secondCalls, 0);
}

TEST (StateValue, FiresOnlyOnChangeAndReadsAnyJsonShape)
{
    StateValue<juce::String> text { "name", "default" };
    StateValue<std::pair<int, int>> size { "size", { 1500, 780 } };
    StateValue<bool> flag { "flag", false };

    int textChanges = 0;
    auto c = text.changeBroadcaster.connect ([&textChanges] (const juce::String&) { ++textChanges; });

    text.set ("default");
    EXPECT_EQ (textChanges, 0);
    text.set ("other");
    text.set ("other");
    EXPECT_EQ (textChanges, 1);
    // Going from "other" back to "default" is a change like any other, so the count rises to 2.
    text.reset();
    EXPECT_EQ (text.get(), "default");
    EXPECT_EQ (textChanges, 2);

    // A value of the wrong type gives an empty string, neither the old value nor the default.
    text.deserialize (42);
    EXPECT_EQ (text.get(), "");
    text.deserialize (u8"Grüße");
    EXPECT_EQ (text.get(), juce::String (juce::CharPointer_UTF8 (u8"Grüße")));

    // Fractions are cut off, not rounded: 480.9 becomes 480.
    size.deserialize (nlohmann::json::array ({ 640, 480.9 }));
    EXPECT_EQ (size.get(), std::make_pair (640, 480));
    // Elements are read one by one, so the string becomes 0 and its neighbour 3 survives. An array
    // of the wrong length, as in the next case, gives zeros for both.
    size.deserialize (nlohmann::json::array ({ "a", 3 }));
    EXPECT_EQ (size.get(), std::make_pair (0, 3));
    size.deserialize (nlohmann::json::array ({ 1, 2, 3 }));
    EXPECT_EQ (size.get(), std::make_pair (0, 0));
    // Numbers beyond the range of int are clamped, since converting them directly would be
    // undefined behaviour.
    size.deserialize (nlohmann::json::array ({ 1e300, -1e300 }));
    EXPECT_EQ (size.get(), std::make_pair (2147483647, -2147483647 - 1));
    EXPECT_EQ (size.serialize(), nlohmann::json::array ({ 2147483647, -2147483647 - 1 }));

    // The number 1 does not count as true; only a JSON boolean does.
    flag.deserialize (1);
    EXPECT_FALSE (flag.get());
    flag.deserialize (true);
    EXPECT_TRUE (flag.get());
}

} // namespace brantel::foundation
