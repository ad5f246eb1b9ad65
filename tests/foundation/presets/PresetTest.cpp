/*
 * Checks how a preset becomes file bytes and comes back, which JSON objects are refused, and how a
 * preset name turns into a file name. One sample preset feeds the round-trip and rejection tests:
 * it is serialized, then re-encoded or altered by one key, and read again through fromBytes,
 * fromFile or fromJson together with the plugin name the caller expects. The readers return an
 * optional, so a refusal shows as an empty result. Only the fromFile test touches the disk.
 */
#include "TestUtils.h"
#include "foundation/state/StateSerializer.h"
#include "foundation/presets/Preset.h"

#include <gtest/gtest.h>

namespace brantel::foundation::presets
{
namespace
{
    // The plugin name has to equal the one the tests pass to the readers, because fromJson refuses
    // a preset of another plugin. The empty category is a valid value, while an empty name or
    // vendor is not.
    Preset makePreset()
    {
        Preset p;
        p.name = "Warm Bus";
        p.vendor = "User";
        p.category = "";
        p.pluginName = "Cinderhold";
        p.version = "0.0.55";
        p.state = { { "dry_wet", 0.25 }, { "harmonic_onOff", true }, { "hosted_plugin", { { "file_or_identifier", "" } } } };
        return p;
    }

    std::string asText (const juce::MemoryBlock& bytes)
    {
        return StateSerializer::readText (bytes.getData(), bytes.getSize());
    }

    /** The text in the given encoding: UTF-16 of either byte order with its mark, or plain UTF-8. */
    juce::MemoryBlock encode (const std::string& utf8, const std::string& encoding)
    {
        if (encoding == "utf8")
            return { utf8.data(), utf8.size() };

        // Any encoding name other than "utf8" and "utf16be" ends up as little-endian here.
        return test::utf16Bytes (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())), encoding != "utf16be");
    }
} // namespace

TEST (Preset, FileIsIndentedSortedUtf16LittleEndianWithMark)
{
    auto preset = makePreset();
    // The path is only written out as "preset_file"; no file has to exist there.
    preset.file = juce::File ("/presets/Warm Bus.preset");
    const auto bytes = preset.toFileBytes();

    ASSERT_GE (bytes.getSize(), 2u);
    // The mark FF FE announces little-endian UTF-16, so the opening brace follows as 7B 00, low
    // byte first.
    EXPECT_EQ (static_cast<uint8_t> (bytes[0]), 0xff);
    EXPECT_EQ (static_cast<uint8_t> (bytes[1]), 0xfe);
    EXPECT_EQ (static_cast<uint8_t> (bytes[2]), '{');
    EXPECT_EQ (static_cast<uint8_t> (bytes[3]), 0);
    // The exact text is pinned: keys in alphabetical order, four spaces per level, and no newline
    // after the last brace.
    EXPECT_EQ (asText (bytes),
               "{\n"
               "    \"category\": \"\",\n"
               "    \"name\": \"Warm Bus\",\n"
               "    \"plugin\": \"Cinderhold\",\n"
               "    \"preset_file\": \"/presets/Warm Bus.preset\",\n"
               "    \"preset_state\": {\n"
               "        \"dry_wet\": 0.25,\n"
               "        \"harmonic_onOff\": true,\n"
               "        \"hosted_plugin\": {\n"
               "            \"file_or_identifier\": \"\"\n"
               "        }\n"
               "    },\n"
               "    \"vendor\": \"User\",\n"
               "    \"version\": \"0.0.55\"\n"
               "}");
}

class PresetEncoding : public ::testing::TestWithParam<std::string>
{
};

TEST_P (PresetEncoding, ReadsBackTheSamePreset)
{
    auto original = makePreset();
    // The name holds two-byte UTF-8 letters and a character beyond the 16-bit range: U+1F525
    // becomes the surrogate pair D83D DD25 in UTF-16, so a reader that treats each unit as one
    // character would fail.
    original.name = juce::String::fromUTF8 (u8"Grüße \U0001F525");
    // dump() without arguments writes compact JSON, so this also shows that reading does not
    // depend on the indentation toFileBytes produces.
    const auto bytes = encode (original.toJson().dump(), GetParam());

    const auto read = Preset::fromBytes (bytes.getData(), bytes.getSize(), "Cinderhold");
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, original);
    // Bytes alone have no location, so the file stays the default one.
    EXPECT_EQ (read->file, juce::File());
}

INSTANTIATE_TEST_SUITE_P (Encodings, PresetEncoding, ::testing::Values ("utf16le", "utf16be", "utf8"));

TEST (Preset, FileNamedInsideTheFileIsNotTrusted)
{
    juce::TemporaryFile temp (".preset");
    auto preset = makePreset();
    // This path goes into the bytes, while the bytes are stored somewhere else. The preset read
    // back has to name the place it was read from, or later work on its file could reach whatever
    // path the text mentions.
    preset.file = juce::File ("/elsewhere/victim.txt");
    const auto bytes = preset.toFileBytes();
    ASSERT_TRUE (temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()));

    const auto read = Preset::fromFile (temp.getFile(), "Cinderhold");
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->file, temp.getFile());
}

TEST (Preset, InvalidObjectsAreRejected)
{
    const auto valid = makePreset().toJson();
    // The unchanged object has to pass first; only then does each refusal below prove something
    // about the one key that was changed.
    ASSERT_TRUE (Preset::fromJson (valid, "Cinderhold").has_value());

    const std::vector<std::pair<std::string, nlohmann::json>> changes {
        { "plugin", "Other Plugin" },
        { "plugin", nullptr },
        { "name", "" },
        { "name", 5 },
        { "vendor", "" },
        { "vendor", false },
        { "category", nlohmann::json::array() },
        { "version", "" },
        { "version", "1.2" },
        { "version", "1.2.3.4" },
        { "version", "a.b.c" },
        { "version", "1..2" },
        { "version", 55 },
        { "preset_state", nlohmann::json::array() },
        { "preset_state", "state" },
        { "preset_file", 3 },
    };
    for (const auto& [key, value] : changes)
    {
        auto changed = valid;
        changed[key] = value;
        EXPECT_FALSE (Preset::fromJson (changed, "Cinderhold").has_value()) << key << " = " << value.dump();
    }

    for (const auto* key : { "name", "vendor", "category", "plugin", "version", "preset_state" })
    {
        auto missing = valid;
        missing.erase (key);
        EXPECT_FALSE (Preset::fromJson (missing, "Cinderhold").has_value()) << "without " << key;
    }

    // The path may be absent, but when present it has to be a string, as the value 3 above shows.
    auto withoutFile = valid;
    withoutFile.erase ("preset_file");
    EXPECT_TRUE (Preset::fromJson (withoutFile, "Cinderhold").has_value());

    for (const std::string text : { "", "{", "[1,2]", "null", "{\"name\": \"x\"," })
        EXPECT_FALSE (Preset::fromBytes (text.data(), text.size(), "Cinderhold").has_value()) << text;
}

TEST (Preset, NamesBecomeFileNamesInsideTheFolder)
{
    const juce::File folder ("/home/someone/Presets");
    // Each forbidden character becomes one underscore and leading dots are dropped: "../../escape"
    // turns into ".._.._escape" and then "_.._escape". When nothing is left, as with ".." or " .
    // ", the name falls back to "Preset".
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "Warm Bus", "Warm Bus" },
        { "../../escape", "_.._escape" },
        { "a/b\\c", "a_b_c" },
        { "/etc/passwd", "_etc_passwd" },
        { "..", "Preset" },
        { "", "Preset" },
        { " . ", "Preset" },
        { "what? <yes>: \"no\" | *", "what_ _yes__ _no_ _ _" },
        { "line\nbreak", "line_break" },
        { ".hidden", "hidden" },
        { juce::String::fromUTF8 (u8"Grüße"), juce::String::fromUTF8 (u8"Grüße") },
    };
    for (const auto& [name, expected] : cases)
    {
        const auto fileName = legalFileNameFor (name);
        EXPECT_EQ (fileName, expected) << name;
        const auto file = folder.getChildFile (fileName + ".preset");
        // getChildFile resolves ".." and absolute paths, so a separator left in the name would
        // show up here as a different parent.
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
    }

    // The limit counts UTF-8 bytes, not characters: 300 letters of two bytes make 600 bytes. The
    // lower bound shows that the name is cut close to the limit and not replaced by the short
    // fallback.
    const auto longName = legalFileNameFor (juce::String::repeatedString (juce::String::fromUTF8 (u8"ü"), 300));
    EXPECT_LE (longName.getNumBytesAsUTF8(), 200);
    EXPECT_GT (longName.getNumBytesAsUTF8(), 190);
}

} // namespace brantel::foundation::presets
