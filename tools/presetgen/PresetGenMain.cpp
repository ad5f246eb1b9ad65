// cinderhold-presetgen: makes the factory presets with the effect itself. Each is a fresh
// processor (starting from "Default") set as the table below says and saved through the preset
// bar's own save path and preset writer, so a factory preset is exactly what a user would get
// by setting the knobs and pressing save. Its output is committed (resources/presets); rerun it
// after changing the table.
#include "presets/PresetFileInterface.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
constexpr auto usage =
    "usage: cinderhold-presetgen <project-root>\n"
    "  writes the factory presets to resources/presets/<name>.preset below <project-root>\n";

/** The bank's maker and section. */
constexpr auto factoryVendor = "Brantel";

struct FactoryPreset
{
    const char* name;
    const char* category;
    // Parameter identifier and plain value (choices by index, switches 0 or 1); the rest keep
    // "Default"'s values.
    std::vector<std::pair<const char*, float>> settings;
};

// The focus band is boosted before the saturator and cut by as much after it: the region it
// covers is driven harder, the rest less, and the tonal balance comes back as it was.
const FactoryPreset bank[] = {
    { "Gentle Bus Warmth", "Bus",
      { { "saturation_type", 1 }, { "harmonic_onOff", 1 }, { "warmth_saturator", 6.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 0 }, { "dsp_band_0eq_band_freq", 150.0f }, { "dsp_band_0eq_band_gain", 3.0f },
        { "dry_wet", 0.6f } } },
    { "Master Glow", "Bus",
      { { "saturation_type", 1 }, { "harmonic_onOff", 1 }, { "warmth_saturator", 3.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 2 }, { "dsp_band_0eq_band_freq", 8000.0f }, { "dsp_band_0eq_band_gain", 2.0f },
        { "dry_wet", 0.35f } } },
    { "Drum Crunch on the Attack", "Drums",
      { { "saturation_type", 2 }, { "harmonic_onOff", 1 }, { "crunch_saturator", 14.0f }, { "auto_gain_onOff", 1 },
        { "auto_gain_type", 1 }, { "dsp_band_0eq_band_type", 1 }, { "dsp_band_0eq_band_freq", 4000.0f },
        { "dsp_band_0eq_band_q", 1.2f }, { "dsp_band_0eq_band_gain", 9.0f }, { "dry_wet", 0.7f } } },
    { "Parallel Drum Smash", "Drums",
      { { "saturation_type", 2 }, { "harmonic_onOff", 1 }, { "crunch_saturator", 26.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 0 }, { "dsp_band_0eq_band_freq", 150.0f }, { "dsp_band_0eq_band_gain", 6.0f },
        { "dry_wet", 0.35f } } },
    { "Kick Thump", "Drums",
      { { "saturation_type", 1 }, { "harmonic_onOff", 1 }, { "warmth_saturator", 12.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 1 }, { "dsp_band_0eq_band_freq", 80.0f }, { "dsp_band_0eq_band_q", 1.0f },
        { "dsp_band_0eq_band_gain", 8.0f }, { "dry_wet", 0.7f } } },
    // Driving everything above the lows keeps the fundamental clean while the grit lands on the
    // harmonics that small speakers play.
    { "Bass Grit, Clean Lows", "Bass",
      { { "saturation_type", 3 }, { "harmonic_onOff", 1 }, { "grit_saturator", 9.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 2 }, { "dsp_band_0eq_band_freq", 300.0f }, { "dsp_band_0eq_band_gain", 12.0f },
        { "dry_wet", 0.8f } } },
    { "Vocal Presence", "Vocals",
      { { "saturation_type", 1 }, { "harmonic_onOff", 1 }, { "warmth_saturator", 8.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 1 }, { "dsp_band_0eq_band_freq", 3000.0f }, { "dsp_band_0eq_band_q", 0.9f },
        { "dsp_band_0eq_band_gain", 6.0f }, { "dry_wet", 0.5f } } },
    { "Guitar Edge", "Guitar",
      { { "saturation_type", 2 }, { "harmonic_onOff", 1 }, { "crunch_saturator", 18.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 1 }, { "dsp_band_0eq_band_freq", 2000.0f }, { "dsp_band_0eq_band_q", 0.8f },
        { "dsp_band_0eq_band_gain", 6.0f }, { "dry_wet", 0.85f } } },
    { "Synth Bite", "Synth",
      { { "saturation_type", 3 }, { "harmonic_onOff", 1 }, { "grit_saturator", 8.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 2 }, { "dsp_band_0eq_band_freq", 2500.0f }, { "dsp_band_0eq_band_gain", 8.0f },
        { "dry_wet", 0.6f } } },
    { "Lo-Fi Extreme", "Creative",
      { { "saturation_type", 3 }, { "harmonic_onOff", 1 }, { "grit_saturator", 15.0f }, { "auto_gain_onOff", 1 },
        { "dsp_band_0eq_band_type", 1 }, { "dsp_band_0eq_band_freq", 1200.0f }, { "dsp_band_0eq_band_q", 2.0f },
        { "dsp_band_0eq_band_gain", 12.0f }, { "dry_wet", 1.0f }, { "output_gain", -6.0f } } },
};

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

/** The preset's file bytes, or an error. */
juce::Result make (const FactoryPreset& entry, juce::MemoryBlock& bytes)
{
    brantel::PluginProcessor processor;
    for (const auto& [id, value] : entry.settings)
    {
        auto* param = findParameter (processor, id);
        if (param == nullptr)
            return juce::Result::fail (juce::String ("no parameter ") + id);
        if (const auto& range = param->getNormalisableRange(); value < range.start || value > range.end)
            return juce::Result::fail (juce::String ("value out of range for ") + id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The save button's path: the parameters and the hosted plug-in (none here).
    auto& manager = processor.getPresetManager();
    brantel::PresetFileInterface files (manager);
    nlohmann::json state;
    files.savePresetCallback = [&state] (nlohmann::json saved) { state = std::move (saved); };
    files.savePreset();

    auto preset = manager.createUserPreset (entry.name, std::move (state));
    preset.vendor = factoryVendor;
    preset.category = entry.category;
    bytes = preset.toFileBytes();
    return juce::Result::ok();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << usage;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getChildFile ("resources/presets");
    if (! folder.createDirectory())
    {
        std::cerr << "cinderhold-presetgen: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    for (const auto& entry : bank)
    {
        juce::MemoryBlock bytes;
        const auto made = make (entry, bytes);
        const auto file = folder.getChildFile (brantel::foundation::presets::legalFileNameFor (entry.name) + brantel::PresetManager::presetExtension);
        if (made.failed() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cinderhold-presetgen: " << entry.name << ": "
                      << (made.failed() ? made.getErrorMessage() : "cannot write " + file.getFullPathName()) << std::endl;
            return 1;
        }
        std::cout << file.getFullPathName() << std::endl;
    }
    return 0;
}
