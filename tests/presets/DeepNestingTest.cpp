#include "PresetTestHelpers.h"
#include "presets/PresetFileInterface.h"

#include <gtest/gtest.h>

namespace brantel
{
using namespace test;

namespace
{
    constexpr auto settingName = "chowdsp_presets_user_presets_dir";

    /** The text of the JSON with its string "@" replaced by arrays nested `arrays` deep. */
    std::string withNestedArrays (const nlohmann::json& json, size_t arrays)
    {
        auto text = json.dump();
        const auto at = text.find ("\"@\"");
        return text.replace (at, 3, std::string (arrays, '[') + std::string (arrays, ']'));
    }

    /**
        One reader of outside JSON: how deep its own structure nests around the value a test
        fills in, how deep a hostile file can nest within the size the reader accepts, and
        whether it took in a text whose "@" stands for the nested arrays.
    */
    struct Reader
    {
        const char* name;
        int enclosingDepth;
        size_t hostileDepth;
        std::function<bool (const juce::File& folder, int depth)> reads;
    };

    void PrintTo (const Reader& reader, std::ostream* os) { *os << reader.name; }

    const Reader readers[] = {
        { "PresetInTheUserFolder", 2, 2'000'000, [] (const juce::File& folder, int depth)
          {
              folder.getChildFile ("deep.preset").replaceWithText (withNestedArrays (presetJson ("Deep", { { "dry_wet", 0.25 }, { "extra", "@" } }), static_cast<size_t> (depth - 2)));
              useUserPresetFolder (folder);
              PluginProcessor processor;
              return userPresetNames (processor.getPresetManager()) == std::vector<juce::String> { "Deep" };
          } },
        // Preset text pasted from the clipboard goes through the preset files' reader.
        { "PresetPastedFromTheClipboard", 2, 2'000'000, [] (const juce::File&, int depth)
          {
              PluginProcessor processor;
              PresetFileInterface files (processor.getPresetManager());
              const auto text = withNestedArrays (presetJson ("Deep", { { "dry_wet", 0.25 }, { "extra", "@" } }), static_cast<size_t> (depth - 2));
              files.pasteText = [&text] { return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())); };
              files.showMessage = [] (const juce::String&, const juce::String&) {};
              return files.pastePreset() && processor.getParams().dryWet->get() == 0.25f;
          } },
        // The settings reader takes files of up to 1 MB: two bytes a level.
        { "SettingsFile", 2, 500'000, [] (const juce::File& folder, int depth)
          {
              const auto file = folder.getChildFile (".plugin_settings.json");
              file.replaceWithText (withNestedArrays ({ { "plugin_settings", { { settingName, "@" } } } }, static_cast<size_t> (depth - 2)));
              return foundation::GlobalPluginSettings::getShared (file)->hasProperty (settingName);
          } },
        // The current preset in a state block, as a host hands one back.
        { "StateBlock", 4, 2'000'000, [] (const juce::File& folder, int depth)
          {
              useUserPresetFolder (folder);
              PluginProcessor processor;
              const auto block = withNestedArrays (nlohmann::json::array ({ "0.0.55",
                                                                            { PresetManager::presetStateName.toStdString(), presetJson ("Deep", { { "extra", "@" } }) },
                                                                            { "dry_wet", 0.25 } }),
                                                   static_cast<size_t> (depth - 4));
              processor.setStateInformation (block.data(), static_cast<int> (block.size()));
              return processor.getParams().dryWet->get() == 0.25f;
          } },
    };

    enum class Depth
    {
        atTheLimit,
        justOver,
        hostile
    };

    void PrintTo (Depth depth, std::ostream* os)
    {
        const char* names[] = { "at the limit", "just over", "hostile" };
        *os << names[static_cast<int> (depth)];
    }

    int depthOf (const Reader& reader, Depth depth)
    {
        switch (depth)
        {
            case Depth::atTheLimit: return foundation::StateSerializer::maximumNesting;
            case Depth::justOver: return foundation::StateSerializer::maximumNesting + 1;
            case Depth::hostile: return static_cast<int> (reader.hostileDepth) + reader.enclosingDepth;
        }
        return 0;
    }
} // namespace

class DeepNesting : public ::testing::TestWithParam<std::tuple<Reader, Depth>>
{
};

TEST_P (DeepNesting, IsRefusedBeforeAnythingRecursesIntoIt)
{
    const auto& [reader, depth] = GetParam();
    TempFolder temp;
    const auto nesting = depthOf (reader, depth);
    EXPECT_EQ (reader.reads (temp.folder, nesting), nesting <= foundation::StateSerializer::maximumNesting) << nesting << " deep";
}

namespace
{
    std::string caseName (const ::testing::TestParamInfo<DeepNesting::ParamType>& info)
    {
        const char* depths[] = { "AtTheLimit", "JustOver", "Hostile" };
        return std::string (std::get<0> (info.param).name) + depths[static_cast<int> (std::get<1> (info.param))];
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (Readers, DeepNesting,
                          ::testing::Combine (::testing::ValuesIn (readers), ::testing::Values (Depth::atTheLimit, Depth::justOver, Depth::hostile)),
                          caseName);

TEST (DeepNesting, BracketsInsideStringsDoNotCount)
{
    using foundation::StateSerializer::nestsTooDeeply;
    const std::string deepText (200, '[');
    const std::pair<std::string, bool> cases[] = {
        { "{\"name\": \"" + deepText + "\"}", false },
        { "[\"\\\"" + deepText + "\"]", false },       // an escaped quote does not end the string
        { "[\"\\\\\"" + deepText, true },               // an escaped backslash does
        { std::string (32, '[') + std::string (32, ']'), false },
        { std::string (16, '{') + std::string (17, '['), true },
        { "[" + std::string (40, ']') + std::string (40, '['), true }, // closing too often gives no credit
    };
    for (const auto& [text, tooDeep] : cases)
        EXPECT_EQ (nestsTooDeeply (text), tooDeep) << text.substr (0, 60);
}

} // namespace brantel
