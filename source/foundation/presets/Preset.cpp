/*
 * Converts presets to and from JSON, file bytes and clipboard text, and turns preset names into
 * file names. The writers start from toJson. The readers narrow down to one path: fromFile and
 * fromText hand their bytes to fromBytes, which limits the size and parses, and fromJson then
 * decides whether the result is a preset. A rule added to fromJson therefore holds for files,
 * clipboard text and state blocks alike. Of the readers, fromFile is the one that sets the
 * preset's file.
 */
#include "Preset.h"

#include "foundation/state/StateSerializer.h"

namespace brantel::foundation::presets
{
namespace
{
    // A missing member and one of another type give the same empty result, so the caller needs a
    // single test for both.
    std::optional<juce::String> stringMember (const nlohmann::json& object, const char* key)
    {
        const auto it = object.find (key);
        if (it == object.end() || ! it->is_string())
            return std::nullopt;
        return juce::String::fromUTF8 (it->get_ref<const std::string&>().c_str());
    }
} // namespace

nlohmann::json Preset::toJson() const
{
    return {
        { "category", category.toStdString() },
        { "name", name.toStdString() },
        { "plugin", pluginName.toStdString() },
        { "preset_file", file == juce::File() ? std::string() : file.getFullPathName().toStdString() },
        { "preset_state", state },
        { "vendor", vendor.toStdString() },
        { "version", version.toStdString() },
    };
}

juce::MemoryBlock Preset::toFileBytes() const
{
    juce::MemoryBlock bytes;
    StateSerializer::writeUtf16 (toJson(), bytes, 4);
    return bytes;
}

std::optional<Preset> Preset::fromJson (const nlohmann::json& json, const juce::String& expectedPlugin)
{
    if (! json.is_object())
        return std::nullopt;

    auto name = stringMember (json, "name");
    auto vendor = stringMember (json, "vendor");
    auto category = stringMember (json, "category");
    auto plugin = stringMember (json, "plugin");
    auto version = stringMember (json, "version");
    if (! name || ! vendor || ! category || ! plugin || ! version)
        return std::nullopt;
    // An empty category is accepted, since presets made by PresetLibrary::createUserPreset have
    // none.
    if (name->isEmpty() || vendor->isEmpty() || *plugin != expectedPlugin || ! isVersionText (*version))
        return std::nullopt;

    // Only the type is checked; the path itself is dropped, and the preset is returned with an
    // empty file.
    if (const auto file = json.find ("preset_file"); file != json.end() && ! file->is_string())
        return std::nullopt;

    const auto state = json.find ("preset_state");
    if (state == json.end() || ! state->is_object())
        return std::nullopt;

    Preset preset;
    preset.name = *name;
    preset.vendor = *vendor;
    preset.category = *category;
    preset.pluginName = *plugin;
    preset.version = *version;
    preset.state = *state;
    return preset;
}

std::optional<Preset> Preset::fromBytes (const void* data, size_t size, const juce::String& expectedPlugin)
{
    // Refused before parsing, so oversized input costs no parse.
    if (size > maximumSize)
        return std::nullopt;
    return fromJson (StateSerializer::parse (data, size), expectedPlugin);
}

std::optional<Preset> Preset::fromText (const juce::String& text, const juce::String& expectedPlugin)
{
    return fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), expectedPlugin);
}

juce::String Preset::toText() const
{
    // With the replace handler, invalid UTF-8 inside a string becomes the replacement character;
    // the default handler would make dump throw.
    return juce::String::fromUTF8 (toJson().dump (4, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

std::optional<Preset> Preset::fromFile (const juce::File& file, const juce::String& expectedPlugin)
{
    // The size on disk is checked before loading; fromBytes checks the loaded bytes again, which
    // covers a file that grew in between.
    if (! file.existsAsFile() || file.getSize() > static_cast<juce::int64> (maximumSize))
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt;

    auto preset = fromBytes (bytes.getData(), bytes.getSize(), expectedPlugin);
    if (preset)
        preset->file = file;
    return preset;
}

bool Preset::isVersionText (const juce::String& text)
{
    // Empty tokens are kept, so "1.2" fails on its two parts and "1..3" on its empty middle one.
    // The limit of nine digits keeps a part within a 32-bit int: 999999999 is less than
    // 2147483647.
    const auto parts = juce::StringArray::fromTokens (text, ".", {});
    if (parts.size() != 3)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return false;
    return true;
}

bool Preset::operator== (const Preset& other) const
{
    return name == other.name && vendor == other.vendor && category == other.category
           && pluginName == other.pluginName && version == other.version && state == other.state;
}

juce::String legalFileNameFor (const juce::String& presetName)
{
    juce::String name;
    for (auto p = presetName.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const auto refused = c < 0x20 || c == 0x7f || juce::String ("\"*/:<>?\\|").containsChar (c);
        name += refused ? juce::juce_wchar ('_') : c;
    }

    // Trimming follows the replacement, so no name can climb out of its folder: "../x" first
    // becomes ".._x" and then "_x", while ".." is left empty and ends up as "Preset".
    name = name.trimCharactersAtStart (". ").trimCharactersAtEnd (". ");

    // Most file systems allow 255 bytes; the extension and a temporary suffix need the rest.
    while (name.getNumBytesAsUTF8() > 200)
        name = name.dropLastCharacters (1);
    // Shortening can leave a dot or space at the new end, so the end is trimmed once more.
    name = name.trimCharactersAtEnd (". ");

    return name.isEmpty() ? juce::String ("Preset") : name;
}

} // namespace brantel::foundation::presets
