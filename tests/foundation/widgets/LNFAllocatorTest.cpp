/*
 * Checks that separate holders of the shared allocator receive the same look-and-feel object for a
 * given type, while a type derived from it gets an object of its own.
 */
#include "foundation/widgets/LNFAllocator.h"

#include <gtest/gtest.h>

namespace brantel::foundation
{
namespace
{
    struct OtherLook : juce::LookAndFeel_V4
    {
    };
} // namespace

TEST (LNFAllocator, EveryHolderGetsTheSameLookPerType)
{
    SharedLNFAllocator first, second;
    auto* v4 = first->getLookAndFeel<juce::LookAndFeel_V4>();
    auto* other = first->getLookAndFeel<OtherLook>();

    EXPECT_EQ (second->getLookAndFeel<juce::LookAndFeel_V4>(), v4);
    EXPECT_EQ (second->getLookAndFeel<OtherLook>(), other);
    EXPECT_NE (static_cast<juce::LookAndFeel*> (other), static_cast<juce::LookAndFeel*> (v4));
}

} // namespace brantel::foundation
