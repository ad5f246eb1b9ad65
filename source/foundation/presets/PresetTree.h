#pragma once

#include "Preset.h"

#include <functional>
#include <list>
#include <vector>

namespace brantel::foundation::presets
{
/**
    The preset list, shown in groups. Groups sort by name, presets within a group by name,
    both ignoring case and reading digits as numbers; the flat order (previous/next) follows
    the groups. Pointers to listed presets stay valid until that preset is removed.
*/
class PresetTree
{
public:
    /** The group a preset is shown in; none means one unnamed group. */
    using Grouping = std::function<juce::String (const Preset&)>;

    static juce::String byVendor (const Preset& preset) { return preset.vendor; }

    void setGrouping (Grouping newGrouping) { grouping = std::move (newGrouping); }

    const Preset& add (Preset preset, bool isUserPreset);
    void removeUserPresets();

    /** Removes every user preset that lives in the file; returns how many went. */
    size_t removeUserPresetsInFile (const juce::File& file);

    const Preset* find (const std::function<bool (const Preset&)>& predicate) const;
    bool isUserPreset (const Preset& preset) const;
    size_t size() const noexcept { return entries.size(); }

    struct Group
    {
        juce::String name;
        std::vector<const Preset*> presets;
    };

    std::vector<Group> getGroups() const;
    std::vector<const Preset*> getPresetsInOrder() const;

private:
    struct Entry
    {
        Preset preset;
        bool isUser;
    };

    std::list<Entry> entries;
    Grouping grouping;
};

} // namespace brantel::foundation::presets
