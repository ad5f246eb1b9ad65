/*
 * Pins down what hosts and saved sessions see of the plug-in's parameters: identity and order,
 * ranges, text in both directions, and the wrapping state version counter. The first test goes
 * through a whole PluginProcessor, because host positions exist only once the parameters belong to
 * a processor. The others build a PluginParameterState on its own. Each test starts from a fresh
 * object, so the expected defaults hold and no test relies on values another one set.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    struct ParamRow
    {
        const char* id;
        const char* name;
        // Text of the untouched value as the host would display it, so a row checks the default
        // and its formatting together.
        const char* defaultText;
    };

    // Host positions 0 to 15: hosts store automation by position, so this order is a contract.
    const ParamRow expectedTable[] = {
        { "dry_wet", "Dry/Wet", "50%" },
        { "state_version_num", "State Version Number", "1.00" },
        { "warmth_saturator", "Warmth", "0.00 dB" },
        { "crunch_saturator", "Crunch", "0.00 dB" },
        { "grit_saturator", "Grit", "0.00 dB" },
        { "output_gain", "Output Gain", "0.00 dB" },
        { "saturation_type", "Saturation Type", "None" },
        { "auto_gain_type", "Sustain/Transient", "Sustain" },
        { "auto_gain_smoothing", "Smoothing", "Fast" },
        { "harmonic_onOff", "HarmonicsOn", "Off" },
        { "auto_gain_onOff", "On", "Off" },
        { "dsp_band_0eq_band_freq", "Freq", "1000.00 Hz" },
        { "dsp_band_0eq_band_q", "Q", "0.71" },
        { "dsp_band_0eq_band_gain", "Gain", "0.00 dB" },
        { "dsp_band_0eq_band_type", "Filter Type", "Bell" },
        { "dsp_band_0eq_band_on_off", "Bypass", "On" },
    };
} // namespace

TEST (PluginParameterState, FreshProcessorExposesTheTableInHostOrder)
{
    PluginProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test on a mismatch, since the loop below indexes both the parameters and the table
    // up to 15.
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (expectedTable[i].id);
        EXPECT_EQ (p->getParameterID(), expectedTable[i].id);
        EXPECT_EQ (p->getName (100), expectedTable[i].name);
        EXPECT_EQ (p->getCurrentValueAsText(), expectedTable[i].defaultText);
        EXPECT_EQ (p->getParameterIndex(), i);
        // Lookup by ID must give the very object found at this position, not just an equal one.
        EXPECT_EQ (processor.getParams().getParameter (expectedTable[i].id), p);
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            EXPECT_EQ (withId->getVersionHint(), 100);
    }

    // The last row is named "Bypass", yet it is an ordinary parameter: the host is offered none as
    // its bypass control.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (PluginParameterState, RangesAndSkews)
{
    PluginParameterState params;
    // The skew sets what the middle of the control means: 0.5^(1/0.2998515) is about 0.0991, and
    // 20 + 19980 * 0.0991 gives 2000 Hz. For Q the same sum lands near 0.707.
    EXPECT_FLOAT_EQ (params.focusBand().freq->getNormalisableRange().skew, 0.2998515f);
    EXPECT_NEAR (params.focusBand().q->getNormalisableRange().skew, 0.2048397f, 1e-6f);
    EXPECT_FLOAT_EQ (params.focusBand().freq->convertFrom0to1 (0.5f), 2000.0f);

    struct Range
    {
        juce::AudioParameterFloat* p;
        float start, end, def;
    };
    // Defaults are in plain units, as get() returns them, not normalised to 0..1.
    for (auto r : { Range { params.dryWet, 0, 1, 0.5f },
                    Range { params.stateVersionNum, 1, 100, 1 },
                    Range { params.warmthSaturator, -6, 30, 0 },
                    Range { params.crunchSaturator, -6, 30, 0 },
                    Range { params.gritSaturator, -6, 15, 0 },
                    Range { params.outputGain, -30, 30, 0 },
                    Range { params.focusBand().freq, 20, 20000, 1000 },
                    Range { params.focusBand().q, 0.1f, 18, 0.71f },
                    Range { params.focusBand().gain, 0, 12, 0 } })
    {
        SCOPED_TRACE (r.p->getParameterID());
        EXPECT_FLOAT_EQ (r.p->range.start, r.start);
        EXPECT_FLOAT_EQ (r.p->range.end, r.end);
        EXPECT_NEAR (r.p->get(), r.def, 1e-6f);
    }
}

TEST (PluginParameterState, TextConversions)
{
    PluginParameterState params;
    auto& freq = *params.focusBand().freq;
    // Both helpers pass through the normalised value, as a host does, so range limits and rounding
    // are part of what is checked.
    auto show = [] (juce::RangedAudioParameter& p, float plain) { return p.getText (p.convertTo0to1 (plain), 100); };
    auto read = [] (juce::RangedAudioParameter& p, const juce::String& text) { return p.convertFrom0to1 (p.getValueForText (text)); };

    EXPECT_EQ (show (freq, 1000.0f), "1000.00 Hz");
    // Kilohertz starts above 1000, not at it; 1.0005 then shows as 1.00.
    EXPECT_EQ (show (freq, 1000.5f), "1.00 kHz");
    EXPECT_EQ (show (freq, 20000.0f), "20.00 kHz");
    EXPECT_EQ (show (freq, 2500.0f), "2.50 kHz");

    for (auto text : { "1.5k", "1.5 kHz", "1.5khz" })
        EXPECT_NEAR (read (freq, text), 1500.0f, 0.01f) << text;
    // An upper-case K is not a kilo: 1.5 Hz, raised to the range start.
    for (auto text : { "1.5K", "1.5 KHZ" })
        EXPECT_FLOAT_EQ (read (freq, text), 20.0f) << text;

    // Percentages are cut, not rounded: 49.9 shows as 49.
    EXPECT_EQ (show (*params.dryWet, 0.499f), "49%");
    EXPECT_NEAR (read (*params.dryWet, "75%"), 0.75f, 1e-6f);
    EXPECT_EQ (show (*params.warmthSaturator, -6.0f), "-6.00 dB");
    EXPECT_NEAR (read (*params.outputGain, "-12.5 dB"), -12.5f, 1e-4f);
    // A choice reads back as its index, so reordering the choices would break this.
    EXPECT_EQ (read (*params.focusBand().type, "Bell"), 1.0f);
    EXPECT_EQ (read (*params.focusBand().type, "High-Shelf"), 2.0f);

    juce::AudioProcessorParameter& onOff = *params.harmonicOnOff;
    // The result is already normalised, so it is compared directly with 0 and 1.
    for (auto [text, expected] : { std::pair { "on", 1.0f }, { "yes", 1.0f }, { "true", 1.0f }, { "off", 0.0f }, { "no", 0.0f }, { "1", 1.0f }, { "0", 0.0f } })
        EXPECT_EQ (onOff.getValueForText (text), expected) << text;
}

TEST (PluginParameterState, StateVersionCounterWraps)
{
    PluginParameterState params;
    EXPECT_FLOAT_EQ (params.stateVersionNum->get(), 1.0f);
    params.bumpStateVersion();
    EXPECT_FLOAT_EQ (params.stateVersionNum->get(), 2.0f);

    // Jumps close to the top of the 1 to 100 range: 99 still steps to 100, and the next bump
    // returns to 1, not 0.
    params.stateVersionNum->setPlainValueNotifyingHost (99.0f);
    params.bumpStateVersion();
    EXPECT_FLOAT_EQ (params.stateVersionNum->get(), 100.0f);
    params.bumpStateVersion();
    EXPECT_FLOAT_EQ (params.stateVersionNum->get(), 1.0f);
}

} // namespace brantel
