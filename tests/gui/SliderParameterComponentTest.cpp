/*
 * Drives the editor's knobs from both sides: text typed into a value box must reach the parameter,
 * and a value set on the parameter must show in the slider. The fixture supplies the processor,
 * its parameters and the editor, while a recorder registered on the processor counts the gestures
 * and changes a host would see.
 */
#include "EditorTestFixture.h"

namespace brantel
{
using namespace test;

namespace
{
    /** Types into the knob's value box and presses Enter, as the user would. */
    void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
    {
        auto* box = findChild<juce::Label> (slider);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* field = box->getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (text);
        field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The text editor reports the return key through a posted message, so the queue has to run
        // before the value arrives.
        pumpMessages (5);
    }
} // namespace

TEST_F (EditorTestFixture, AKnobsValueBoxReadsTextByTheParametersOwnRulesAsOneGesture)
{
    auto& freq = child<ParamFocusComponent>().getKnob (0);
    auto& slider = freq.getSlider();
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxHeight(), 21);
    EXPECT_EQ (slider.getBounds(), freq.getLocalBounds());
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "1000.00 Hz");

    HostRecorder host;
    processor.addListener (&host);
    const auto index = params.focusBand().freq->getParameterIndex();

    struct Case
    {
        const char* typed;
        float expected;
    };
    for (const auto& c : { Case { "1.5k", 1500.0f }, Case { "250", 250.0f }, Case { "2.5 kHz", 2500.0f } })
    {
        typeIntoValueBox (slider, c.typed);
        EXPECT_NEAR (params.focusBand().freq->get(), c.expected, 0.01f) << c.typed;
    }
    // Three entries were typed, so one gesture with one change per entry gives 3 in each count.
    EXPECT_EQ (host.begins[index], 3);
    EXPECT_EQ (host.ends[index], 3);
    EXPECT_EQ (host.changes[index], 3);
    // The recorder is a local that dies before the fixture's processor, so it must be taken off
    // here.
    processor.removeListener (&host);
}

TEST_F (EditorTestFixture, AKnobFollowsTheHost)
{
    auto& output = child<ParamMixComponent>().getKnob (1).getSlider();
    setParam (*params.outputGain, -12.5f);
    EXPECT_DOUBLE_EQ (output.getValue(), -12.5);
    EXPECT_EQ (output.getTextFromValue (output.getValue()), "-12.50 dB");
}

} // namespace brantel
