/*
 * Checks how a tree groups and orders presets and what its removal calls take out. Each preset is
 * added with a flag that marks it as the user's own; this flag, not the vendor name, decides
 * whether removal applies to it. The tests read the outcome as a flat list in tree order.
 */
#include "foundation/presets/PresetTree.h"

#include <gtest/gtest.h>

namespace brantel::foundation::presets
{
namespace
{
    // Without a file argument the preset's file stays unset, as for one that did not come from
    // disk.
    Preset named (const juce::String& name, const juce::String& vendor, const juce::String& file = {})
    {
        Preset p;
        p.name = name;
        p.vendor = vendor;
        p.pluginName = "Cinderhold";
        p.version = "0.0.55";
        if (file.isNotEmpty())
            p.file = juce::File (file);
        return p;
    }

    std::vector<juce::String> names (const std::vector<const Preset*>& presets)
    {
        std::vector<juce::String> out;
        for (const auto* p : presets)
            out.push_back (p->vendor + "/" + p->name);
        return out;
    }
} // namespace

TEST (PresetTree, GroupsByVendorInNaturalOrder)
{
    PresetTree tree;
    tree.setGrouping (&PresetTree::byVendor);
    tree.add (named ("Default", "User"), false);
    tree.add (named ("preset 10", "User", "/p/10.preset"), true);
    tree.add (named ("Preset 9", "User", "/p/9.preset"), true);
    tree.add (named ("Bright", "brantel", "/p/b.preset"), true);

    const auto groups = tree.getGroups();
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[0].name, "brantel");
    EXPECT_EQ (groups[1].name, "User");
    // Case is ignored, so "brantel" precedes "User" although capitals have lower character codes.
    // Digits compare as numbers, so 9 precedes 10.
    EXPECT_EQ (names (tree.getPresetsInOrder()),
               (std::vector<juce::String> { "brantel/Bright", "User/Default", "User/Preset 9", "User/preset 10" }));
}

TEST (PresetTree, RemovesOnlyUserPresets)
{
    PresetTree tree;
    // The reference is used again after more adds and removals, so the tree has to keep the preset
    // at the same address.
    const auto& factory = tree.add (named ("Default", "User"), false);
    tree.add (named ("A", "User", "/p/a.preset"), true);
    tree.add (named ("A copy", "User", "/p/a.preset"), true);
    tree.add (named ("B", "User", "/p/b.preset"), true);

    // Two presets share this file, and one call removes both.
    EXPECT_EQ (tree.removeUserPresetsInFile (juce::File ("/p/a.preset")), 2u);
    EXPECT_EQ (names (tree.getPresetsInOrder()), (std::vector<juce::String> { "User/B", "User/Default" }));

    tree.removeUserPresets();
    ASSERT_EQ (tree.size(), 1u);
    EXPECT_EQ (tree.find ([] (const Preset&) { return true; }), &factory);
    EXPECT_FALSE (tree.isUserPreset (factory));
}

} // namespace brantel::foundation::presets
