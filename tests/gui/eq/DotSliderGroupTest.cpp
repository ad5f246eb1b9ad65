/*
 * Tests how a group lying over two dots shares out the mouse: it decides where a press counts, and
 * passes presses, drags and releases on to the dots. The fixture stacks a frequency dot, a gain
 * dot and the group in one parent, with a plot that supplies the axes. Synthetic mouse events go
 * to the group or straight to a dot, and the results are read from the parameters, from a
 * recording host and from a gesture counter. A last test checks the dots' axis mapping without a
 * group.
 */
#include "gui/eq/DotSliderGroup.h"

#include "MouseEvents.h"
#include "TestUtils.h"
#include "gui/eq/SpectrumDotSlider.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    /** A host that offers no menu, but notes which parameters it was asked about. */
    struct RecordingHost : juce::AudioProcessorEditorHostContext
    {
        std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* param) const override
        {
            asked.push_back (param);
            // A null menu leaves nothing to show, so the request itself is all that the test
            // observes.
            return nullptr;
        }

        // Mutable because the overridden query is const but has to record its argument.
        mutable std::vector<const juce::AudioProcessorParameter*> asked;
    };

    // Member order matters: the dots hold on to the plot and the processor's parameters, so they
    // are declared later and destroyed earlier.
    struct GroupFixture : testing::Test
    {
        PluginProcessor processor;
        juce::GenericAudioProcessorEditor editor { processor };
        RecordingHost host;
        foundation::HostContextProvider provider { processor, editor };
        foundation::SpectrumPlotBase plot { { 18.0f, 32000.0f, -23.0f, 20.0f } };
        juce::Component parent;
        SpectrumDotSlider freqDot { *processor.getParams().focusBand().freq, plot, SpectrumDotSlider::horizontal, &provider };
        SpectrumDotSlider gainDot { *processor.getParams().focusBand().gain, plot, SpectrumDotSlider::vertical, &provider };
        DotSliderGroup group { &provider };

        GroupFixture()
        {
            editor.setHostContext (&host);
            plot.setSize (1000, 400);
            // The gain dot controls height only; its horizontal place comes from the frequency
            // parameter, which puts both thumbs on one point.
            gainDot.getXCoordinate = [this] { return plot.getXCoordinateForFrequency (processor.getParams().focusBand().freq->get()); };
            parent.setSize (1000, 400);
            parent.addAndMakeVisible (freqDot);
            parent.addAndMakeVisible (gainDot);
            // Added last, so the group lies in front of the dots and meets the mouse first.
            parent.addAndMakeVisible (group);
            group.setSliders ({ &freqDot, &gainDot });
            group.setBounds (parent.getLocalBounds());
        }

        juce::Point<float> bandPoint() const { return freqDot.getThumbBounds().getCentre(); }
    };
} // namespace

TEST_F (GroupFixture, DotsShareTheGroupsBoundsAndItCatchesTheMouseOnlyOverADot)
{
    // The fixture sets bounds on the group alone, so equal bounds show that the group hands them
    // on to its dots.
    EXPECT_EQ (freqDot.getBounds(), group.getBounds());
    EXPECT_EQ (gainDot.getBounds(), group.getBounds());

    const auto point = bandPoint();
    EXPECT_TRUE (group.hitTest ((int) point.x, (int) point.y));
    // The dot's 25-pixel thumb, grown by 0.025 of the width on every side: 12.5 + 25 from its centre.
    EXPECT_TRUE (group.hitTest ((int) point.x + 37, (int) point.y));
    // At 1000 Hz the centre is x = 536.9 and the cast cuts it to 536. The edge lies at 574.4, so
    // 536 + 37 = 573 is inside and 536 + 39 = 575 is outside.
    EXPECT_FALSE (group.hitTest ((int) point.x + 39, (int) point.y));
    EXPECT_FALSE (group.hitTest (20, 380));

    // Hidden dots must not leave a live area behind, even where the press counted a moment ago.
    freqDot.setVisible (false);
    gainDot.setVisible (false);
    EXPECT_FALSE (group.hitTest ((int) point.x, (int) point.y));
}

TEST_F (GroupFixture, APopupClickAsksTheHostForEachDotsParameterAndMovesNothing)
{
    const auto point = bandPoint();
    const auto freqBefore = processor.getParams().focusBand().freq->get();
    const auto popup = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    group.mouseDown (test::mouseEvent (group, point, popup, point, false));
    group.mouseUp (test::mouseEvent (group, point, popup, point, false));
    ASSERT_EQ (host.asked.size(), 2u);
    // The requests come in the order the dots were given to setSliders: frequency, then gain.
    EXPECT_EQ (host.asked[0], processor.getParams().focusBand().freq);
    EXPECT_EQ (host.asked[1], processor.getParams().focusBand().gain);

    // A dot asks for its own parameter only.
    host.asked.clear();
    gainDot.mouseDown (test::mouseEvent (gainDot, point, popup, point, false));
    ASSERT_EQ (host.asked.size(), 1u);
    EXPECT_EQ (host.asked[0], processor.getParams().focusBand().gain);

    // Exact comparison is meant here: a popup click may not write to a parameter even slightly.
    EXPECT_EQ (processor.getParams().focusBand().freq->get(), freqBefore);
    EXPECT_EQ (processor.getParams().focusBand().gain->get(), 0.0f);
}

TEST_F (GroupFixture, AReleaseEndsEveryGestureItsPressStarted)
{
    // The host hears a gesture begin and end on each moved parameter, even when the keys change on the way.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        // One counter pair serves both parameters, so a full drag of frequency and gain adds 2 to
        // each count.
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
    } gestures;
    auto& band = processor.getParams().focusBand();
    band.freq->addListener (&gestures);
    band.gain->addListener (&gestures);

    const auto from = bandPoint();
    const juce::Point<float> to { 700.0f, 150.0f };
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    group.mouseDown (test::mouseEvent (group, from, plain, from, false));
    // Shift arrives after the press. If the release went by the keys now held instead of the dots
    // that were pressed, a gesture could stay open.
    group.mouseDrag (test::mouseEvent (group, to, plain.withFlags (juce::ModifierKeys::shiftModifier), from, true));
    group.mouseUp (test::mouseEvent (group, to, plain.withFlags (juce::ModifierKeys::shiftModifier), from, true));
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    // The listener is a local, so it has to leave both parameters before it goes out of scope.
    band.freq->removeListener (&gestures);
    band.gain->removeListener (&gestures);
}

TEST (SpectrumDotSlider, ProportionsMapThroughThePlotsAxesBothWays)
{
    PluginParameterState params;
    foundation::SpectrumPlotBase plot { { 18.0f, 32000.0f, -23.0f, 20.0f } };
    plot.setSize (1000, 400);
    SpectrumDotSlider freqDot { *params.focusBand().freq, plot, SpectrumDotSlider::horizontal };
    SpectrumDotSlider gainDot { *params.focusBand().gain, plot, SpectrumDotSlider::vertical };
    // A fixed position is enough, since only the vertical mapping of this dot is examined.
    gainDot.getXCoordinate = [] { return 10.0f; };

    EXPECT_EQ (freqDot.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (gainDot.getSliderStyle(), juce::Slider::LinearVertical);
    for (const auto p : { 0.0, 0.25, 0.5, 0.9, 1.0 })
    {
        SCOPED_TRACE (p);
        // Equal steps of travel are equal ratios of frequency: half way gives sqrt (18 * 32000) =
        // 759 Hz. The tolerance grows with the value, from 0.01 Hz at the left end to about 3 Hz
        // at the right.
        EXPECT_NEAR (freqDot.proportionOfLengthToValue (p), 18.0 * std::pow (32000.0 / 18.0, p), 0.01 * (1.0 + p * 300.0));
        // The 43 dB span is linear: a quarter of the travel gives -23 + 10.75 = -12.25 dB.
        EXPECT_NEAR (gainDot.proportionOfLengthToValue (p), -23.0 + 43.0 * p, 1.0e-4);
        EXPECT_NEAR (freqDot.valueToProportionOfLength (freqDot.proportionOfLengthToValue (p)), p, 1.0e-5);
        EXPECT_NEAR (gainDot.valueToProportionOfLength (gainDot.proportionOfLengthToValue (p)), p, 1.0e-5);
    }
    // Levels beyond the plot are limited to it.
    EXPECT_NEAR (gainDot.proportionOfLengthToValue (1.5), 20.0, 1.0e-4);
}

} // namespace brantel
