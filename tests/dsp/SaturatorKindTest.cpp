/*
 * Checks that one saturation choice index gives matching results in the audio code, the trim, the
 * selector buttons and the spectrum fill. Each row of a table holds the expected values for one
 * index, and a single parameterised test converts the index to a kind, then carries that kind or
 * index through each consumer in turn.
 */
#include "dsp/HarmonicTrim.h"
#include "dsp/Saturation.h"
#include "gui/HarmonicComponent.h"
#include "gui/eq/SpectrumAnalyser.h"
#include "gui/lnf/Colours.h"
#include "processor/PluginParameterState.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <optional>

namespace brantel
{
namespace
{
    /** What one position of the saturation-type choice means wherever it is read. */
    struct KindCase
    {
        int choice;
        SaturatorKind kind;
        // With a constant 0.5 as input, kind none must return 0.5 and warmth tanh(0.5), about
        // 0.4621.
        float curveOfHalf; // the curve at 0 dB drive, for an input of 0.5
        float trimDB;      // the trim at 0 dB drive
        // Empty when no selector may be lit, as for choice 0.
        std::optional<HarmonicComponent::KnobPosition> litSelector;
        size_t fillColours;
        juce::Colour fillCentre;
    };

    // Rows follow the choice index, not the knobs' places: choice 1 lights the centre and choice 2
    // the left. None and crunch share the curve value 0.5, so their trims tell them apart; warmth
    // and grit share a fill centre but differ in colour count.
    const KindCase kindCases[] = {
        { 0, SaturatorKind::none, 0.5f, 0.0f, std::nullopt, 0, {} },
        { 1, SaturatorKind::warmth, 0.46211716f, 1.6666667f, HarmonicComponent::centre, 3, colours::gradYellow },
        { 2, SaturatorKind::crunch, 0.5f, 1.6666667f, HarmonicComponent::left, 3, colours::gradGreen },
        { 3, SaturatorKind::grit, 0.8695652f, -4.857143f, HarmonicComponent::right, 6, colours::gradYellow },
    };

    class SaturatorKindChoice : public ::testing::TestWithParam<KindCase>
    {
    };
} // namespace

TEST_P (SaturatorKindChoice, MeansOneCurveTrimSelectorAndFill)
{
    const auto& c = GetParam();
    const auto kind = saturatorKindFromChoice (c.choice);
    ASSERT_EQ (kind, c.kind);
    EXPECT_EQ (toChoiceIndex (kind), c.choice);

    Saturation saturation;
    saturation.setEnabled (true);
    saturation.setKind (kind);
    saturation.prepare ({ 96000.0, 16, 2 });
    juce::AudioBuffer<float> buffer (2, 16);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 16);
    juce::dsp::AudioBlock<float> block { buffer };
    saturation.process (juce::dsp::ProcessContextReplacing<float> { block });
    EXPECT_NEAR (buffer.getSample (0, 15), c.curveOfHalf, 1.0e-6f);

    EXPECT_NEAR (HarmonicTrim::trimDecibelsFor (kind, 0.0f), c.trimDB, 1.0e-4f);

    PluginParameterState params;
    foundation::ParameterListeners listeners { params };
    // Built from params and listeners, so it is declared after both and destroyed before them.
    HarmonicComponent harmonics ({ *params.crunchSaturator, *params.warmthSaturator, *params.gritSaturator, *params.saturationType, *params.harmonicOnOff },
                                 listeners);
    test::setParam (*params.saturationType, static_cast<float> (c.choice));
    // The button states are read only after this explicit update, so the check needs no running
    // message loop.
    listeners.updateBroadcastersFromMessageThread();
    for (const auto knob : { HarmonicComponent::left, HarmonicComponent::centre, HarmonicComponent::right })
        EXPECT_EQ (harmonics.getSelector (knob).getToggleState(), c.litSelector == knob) << "knob " << knob;

    const auto fill = SpectrumAnalyser::outputFillColours (kind);
    ASSERT_EQ (fill.size(), c.fillColours);
    // Choice 0 expects no colours, and front() on an empty container is undefined.
    if (! fill.empty())
        EXPECT_EQ (fill.front().second, c.fillCentre);
}

INSTANTIATE_TEST_SUITE_P (Choices, SaturatorKindChoice, ::testing::ValuesIn (kindCases), [] (const auto& info) { return "choice" + std::to_string (info.param.choice); });

} // namespace brantel
