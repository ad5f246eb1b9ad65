#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace brantel::foundation::presets
{
/**
    A named snapshot of the plug-in's state as a preset file holds it.

    The file is the one this program read the preset from or saved it to; it is never taken
    from the "preset_file" text inside a file, which anyone may have written.
*/
struct Preset
{
    juce::String name;
    juce::String vendor;
    juce::String category;
    juce::String pluginName;
    /** major.minor.patch of the plug-in that wrote the preset. */
    juce::String version;
    juce::File file;
    nlohmann::json state = nlohmann::json::object();

    /** The object of a preset file; "preset_file" holds the file's path, or "" when there is none. */
    nlohmann::json toJson() const;

    /** A preset file's bytes: 4-space indentation, keys in alphabetical order, UTF-16LE with byte-order mark. */
    juce::MemoryBlock toFileBytes() const;

    /**
        Reads the object of a preset file. Valid only with string "name", "vendor" and
        "category", a non-empty name and vendor, "plugin" equal to the expected plug-in, a
        version text, an object "preset_state" and, when present, a string "preset_file".
        The preset comes back without a file.
    */
    static std::optional<Preset> fromJson (const nlohmann::json& json, const juce::String& expectedPlugin);

    /** Reads a preset file's bytes: UTF-16 of either byte order, or UTF-8; none beyond maximumSize. */
    static std::optional<Preset> fromBytes (const void* data, size_t size, const juce::String& expectedPlugin);

    /** Reads a preset file's text, as the clipboard carries it; the same limits as a file's bytes. */
    static std::optional<Preset> fromText (const juce::String& text, const juce::String& expectedPlugin);

    /** The text of the preset file, as copied to the clipboard. */
    juce::String toText() const;

    /** Preset files carry a hosted plug-in's state; anything far beyond that is not a preset. */
    static constexpr size_t maximumSize = 64 * 1024 * 1024;

    /** Reads a preset file; the preset remembers the file. */
    static std::optional<Preset> fromFile (const juce::File& file, const juce::String& expectedPlugin);

    /** "major.minor.patch", each part decimal digits. */
    static bool isVersionText (const juce::String& text);

    /** Same name, vendor, category, plug-in, version and state; the file does not count. */
    bool operator== (const Preset& other) const;
    bool operator!= (const Preset& other) const { return ! (*this == other); }
};

/**
    A file name for a preset name: no path separators or characters the common file systems
    refuse, no leading or trailing dots or spaces, at most 200 bytes; "Preset" when nothing is
    left. The result names a file directly inside whatever folder it is joined to.
*/
juce::String legalFileNameFor (const juce::String& presetName);

} // namespace brantel::foundation::presets
