/*
 * Checks two nodes sample by sample at 48 kHz: an output gain that glides and a mixer that adds
 * delayed dry signal to the wet. A constant input of one lets the gain be read straight from the
 * output, and noise on the dry side exposes a delay that is off by a single sample.
 */
#include "processor/nodes/DryWetMixerProcessor.h"
#include "processor/nodes/PostProcessor.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int rampSamples = 2400; // 50 ms
} // namespace

TEST (PostProcessor, FadesInFromSilenceAndAResetSettlesWithoutFadingAgain)
{
    PluginParameterState params;
    test::setParam (*params.outputGain, -6.0f);
    PostProcessor node { params };
    EXPECT_EQ (node.getName(), "PostProcessor");
    node.prepareToPlay (rate, 480);
    EXPECT_EQ (node.getLatencySamples(), 0);

    // Ten blocks of 480, twice the ramp's length, so the second half shows the settled gain.
    juce::AudioBuffer<float> ones (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 4800);

    const auto target = juce::Decibels::decibelsToGain (-6.0f);
    const auto out = test::processInBlocks (node, ones, 480);
    EXPECT_LT (out.getSample (0, 0), 0.01f * target);
    // Halfway up a linear ramp: -6 dB is a gain of about 0.501, so sample 1200 should be near
    // 0.251.
    EXPECT_NEAR (out.getSample (0, rampSamples / 2), 0.5f * target, 0.01f);
    for (int i = rampSamples; i < 4800; ++i)
        ASSERT_FLOAT_EQ (out.getSample (1, i), target) << i;

    // A reset does not go back to silence: it settles where the gain was heading, and a new
    // setting glides from there.
    test::setParam (*params.outputGain, 6.0f);
    // The new setting is already in place when the reset comes, yet the first sample must still be
    // near 0.501; the glide then ends at about 1.995.
    node.reset();
    const auto afterReset = test::processInBlocks (node, ones, 480);
    EXPECT_NEAR (afterReset.getSample (0, 0), target, 0.01f);
    EXPECT_FLOAT_EQ (afterReset.getSample (0, 4799), juce::Decibels::decibelsToGain (6.0f));
}

TEST (DryWetMixerProcessor, AddsTheDelayedDryInputToTheWetBlockInItsProportion)
{
    constexpr int blockSize = 64, latency = 10, length = 640;
    DryWetMixerProcessor node;
    EXPECT_EQ (node.getName(), "DryWetMixer");
    node.prepareToPlay (rate, blockSize);

    auto& mixer = node.getMixer();
    mixer.setWetLatency (static_cast<float> (latency));
    mixer.setWetMixProportion (0.25f);
    // Comes after the settings, as the samples are checked from the very first one, with no
    // allowance for a glide.
    mixer.reset();

    const auto dry = test::makeNoise (2, length);
    juce::AudioBuffer<float> wet (2, length);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 0.5f, length);

    auto out = wet;
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        // The mixer needs each block's dry samples before the wet block that they are mixed into.
        mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry).getSubBlock (size_t (start), blockSize));
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, blockSize);
        node.processBlock (view, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            // The first ten samples have no dry signal behind them yet, so they must equal the wet
            // share alone, 0.25 * 0.5 = 0.125.
            const auto delayedDry = i >= latency ? dry.getSample (ch, i - latency) : 0.0f;
            ASSERT_NEAR (out.getSample (ch, i), 0.25f * 0.5f + 0.75f * delayedDry, 1.0e-6f) << ch << " " << i;
        }
}

} // namespace brantel
