#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <regex>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const juce::String pluginUri = "https://brantel.example/plugins/cinderhold";

    struct ScalePoint
    {
        juce::String label;
        float value = 0.0f;
    };

    struct DeclaredParameter
    {
        float minimum = 0.0f, maximum = 0.0f;
        std::vector<ScalePoint> scalePoints;
    };

    /** What the bundle's dsp.ttl declares for one parameter: its range and its labelled values. */
    DeclaredParameter readDeclaration (const std::string& ttl, const juce::String& id)
    {
        DeclaredParameter declared;
        const auto start = ttl.find ("\nplug:" + id.toStdString() + "\n");
        if (start == std::string::npos)
            return declared;
        const auto statement = ttl.substr (start, ttl.find (" .\n", start) - start);

        std::smatch match;
        if (std::regex_search (statement, match, std::regex (R"(lv2:minimum\s+(\S+)\s*;\s*lv2:maximum\s+([^\s;]+))")))
        {
            declared.minimum = std::stof (match[1]);
            declared.maximum = std::stof (match[2]);
        }
        const std::regex point (R"re(rdfs:label\s+"([^"]*)"\s*;\s*rdf:value\s+([^\s;]+))re");
        for (std::sregex_iterator it (statement.begin(), statement.end(), point), end; it != end; ++it)
            declared.scalePoints.push_back ({ juce::String ((*it)[1].str()), std::stof ((*it)[2]) });
        return declared;
    }

    juce::AudioParameterChoice* findChoice (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p); choice != nullptr && choice->getParameterID() == id)
                return choice;
        return nullptr;
    }

    juce::AudioProcessorParameter* findHosted (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted != nullptr && hosted->getParameterID().endsWith (":" + id))
                return p;
        return nullptr;
    }

    /** The plug-in's own state block, which JUCE's LV2 wrapper keeps base64-encoded in the LV2 state. */
    juce::MemoryBlock readPluginState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock lv2State;
        instance.getStateInformation (lv2State);
        const auto text = lv2State.toString();
        const auto key = text.indexOf ("StateString>");
        const auto start = text.indexOfChar (key, '"') + 1;
        juce::MemoryBlock block;
        if (key >= 0 && start > 0)
            block.fromBase64Encoding (text.substring (start, text.indexOfChar (start, '"')));
        return block;
    }
} // namespace

/**
    A host that offers a choice parameter's labels (as every generic LV2 UI does) sends the value
    the bundle's scale point gives for the label. Each label must then select exactly that choice.
*/
TEST (BuiltLv2, EachChoiceLabelSetsExactlyThatChoice)
{
    const auto bundle = juce::File (CINDERHOLD_LV2_PATH);
    const auto ttl = bundle.getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    ASSERT_FALSE (ttl.empty()) << bundle.getFullPathName();

    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, pluginUri);
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->enableAllBuses();
    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    test::pumpMessages (200);

    PluginProcessor restored; // reads the LV2's state block back, to see which choice it holds
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (const juce::String id : { "saturation_type", "dsp_band_0eq_band_type", "auto_gain_type", "auto_gain_smoothing" })
    {
        SCOPED_TRACE (id);
        const auto declared = readDeclaration (ttl, id);
        auto* choice = findChoice (restored, id);
        auto* hosted = findHosted (*instance, id);
        ASSERT_NE (choice, nullptr);
        ASSERT_NE (hosted, nullptr);
        ASSERT_GT (declared.maximum, declared.minimum);

        juce::StringArray labels;
        for (const auto& point : declared.scalePoints)
            labels.add (point.label);
        ASSERT_EQ (labels.joinIntoString ("|"), choice->choices.joinIntoString ("|"));

        // Every label but the default's first, so each one is a change; the default last.
        auto order = declared.scalePoints;
        std::rotate (order.begin(), order.begin() + choice->getIndex() + 1, order.end());
        for (const auto& point : order)
        {
            // JUCE's host maps the declared range onto 0…1 and back to send the plain value.
            const auto normalised = (point.value - declared.minimum) / (declared.maximum - declared.minimum);
            EXPECT_FLOAT_EQ (hosted->getValueForText (point.label), normalised) << point.label;
            hosted->setValueNotifyingHost (normalised);
            block.clear();
            instance->processBlock (block, midi);

            const auto state = readPluginState (*instance);
            ASSERT_GT (state.getSize(), 0u);
            restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            EXPECT_EQ (choice->getCurrentChoiceName(), point.label) << "sent " << point.value;
        }
    }

    instance->releaseResources();
}

} // namespace brantel
