/*
 * Keeps the presets in a linked list, so the pointers handed out by add, find and the ordered
 * getters survive the adding or removal of other entries. Groups and order are not stored:
 * getGroups builds and sorts them anew on each call, and getPresetsInOrder flattens its result.
 */
#include "PresetTree.h"

#include <algorithm>

namespace brantel::foundation::presets
{
const Preset& PresetTree::add (Preset preset, bool isUserPreset)
{
    entries.push_back ({ std::move (preset), isUserPreset });
    return entries.back().preset;
}

void PresetTree::removeUserPresets()
{
    entries.remove_if ([] (const Entry& e) { return e.isUser; });
}

size_t PresetTree::removeUserPresetsInFile (const juce::File& file)
{
    const auto before = entries.size();
    entries.remove_if ([&file] (const Entry& e) { return e.isUser && e.preset.file == file; });
    return before - entries.size();
}

const Preset* PresetTree::find (const std::function<bool (const Preset&)>& predicate) const
{
    for (const auto& e : entries)
        if (predicate (e.preset))
            return &e.preset;
    return nullptr;
}

bool PresetTree::isUserPreset (const Preset& preset) const
{
    // Compares addresses, not contents: a copy of a listed user preset gives false, so pass the
    // reference or pointer that the list itself returned.
    for (const auto& e : entries)
        if (&e.preset == &preset)
            return e.isUser;
    return false;
}

std::vector<PresetTree::Group> PresetTree::getGroups() const
{
    std::vector<Group> groups;
    for (const auto& e : entries)
    {
        const auto groupName = grouping != nullptr ? grouping (e.preset) : juce::String();
        auto it = std::find_if (groups.begin(), groups.end(), [&] (const Group& g) { return g.name == groupName; });
        // Inserting can move the vector's storage, so the iterator is taken anew from insert.
        if (it == groups.end())
            it = groups.insert (groups.end(), Group { groupName, {} });
        it->presets.push_back (&e.preset);
    }

    // Natural order puts "Pad 2" before "Pad 10"; the stable sorts leave presets whose names
    // compare equal in the order they were added.
    const auto before = [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false) < 0; };
    std::stable_sort (groups.begin(), groups.end(), [&] (const Group& a, const Group& b) { return before (a.name, b.name); });
    for (auto& g : groups)
        std::stable_sort (g.presets.begin(), g.presets.end(), [&] (const Preset* a, const Preset* b) { return before (a->name, b->name); });
    return groups;
}

std::vector<const Preset*> PresetTree::getPresetsInOrder() const
{
    std::vector<const Preset*> ordered;
    for (const auto& g : getGroups())
        ordered.insert (ordered.end(), g.presets.begin(), g.presets.end());
    return ordered;
}

} // namespace brantel::foundation::presets
