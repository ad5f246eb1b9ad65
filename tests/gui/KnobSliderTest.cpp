/*
 * Sends synthetic mouse events straight to the editor's knobs and measures the result as a share
 * of the knob's travel, so the same expectations hold for linear and skewed ranges. One test
 * follows drags in which Shift is pressed or released midway; the other turns the wheel and also
 * counts the gestures the host sees.
 */
#include "EditorTestFixture.h"
#include "eq/MouseEvents.h"

namespace brantel
{
using namespace test;

namespace
{
    /** Where along its travel a knob stands, 0 ... 1. */
    double travel (juce::Slider& knob) { return knob.valueToProportionOfLength (knob.getValue()); }

    /** One mouse wheel notch as the framework reports it on Linux. */
    constexpr float notch = 50.0f / 256.0f;

    // The empty braces clear the remaining wheel fields, so each event differs only in its two
    // deltas.
    juce::MouseWheelDetails wheelBy (float deltaX, float deltaY)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = deltaX;
        wheel.deltaY = deltaY;
        return wheel;
    }
} // namespace

TEST_F (EditorTestFixture, ShiftSlowsAKnobsDragToATenthAndPressingOrReleasingItGoesOnWithoutAJump)
{
    struct Move
    {
        float dy; // pixels, up is negative
        bool shift;
        double travelAfter; // from where the drag started; a full travel is 250 pixels
    };
    struct Case
    {
        const char* name;
        std::vector<Move> moves;
    };
    // 50 pixels of 250 are 0.2 of the travel, or 0.02 with Shift. In the third case the moves of 0
    // pixels change only the key and must leave the knob where it is: 0.2, still 0.2, 0.22, still
    // 0.22, then 0.42. The last case adds -0.02 for 50 slow pixels and -0.1 for 25 normal ones,
    // -0.12 in all.
    const std::vector<Case> cases {
        { "plain", { { -50.0f, false, 0.2 }, { -50.0f, false, 0.4 } } },
        { "shift throughout", { { -50.0f, true, 0.02 }, { -50.0f, true, 0.04 } } },
        { "shift pressed, then released",
          { { -50.0f, false, 0.2 }, { 0.0f, true, 0.2 }, { -50.0f, true, 0.22 }, { 0.0f, false, 0.22 }, { -50.0f, false, 0.42 } } },
        { "down with shift, then without", { { 50.0f, true, -0.02 }, { 25.0f, false, -0.12 } } },
    };

    auto& knob = child<ParamMixComponent>().getKnob (1).getSlider();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParam (*params.outputGain, 0.0f);
        // Read after the reset, since the expected travel is counted from here and not from the
        // end of the knob's range.
        const auto start = travel (knob);
        const juce::Point<float> down { 42.0f, 40.0f };
        auto mouse = down;

        knob.mouseDown (mouseEvent (knob, down, juce::ModifierKeys::leftButtonModifier, down, false));
        for (const auto& move : c.moves)
        {
            // The mouse position adds up over the moves, while the press position passed along
            // with each event stays fixed, as in a real drag.
            mouse.y += move.dy;
            const auto keys = juce::ModifierKeys (move.shift ? juce::ModifierKeys::shiftModifier : 0).withFlags (juce::ModifierKeys::leftButtonModifier);
            knob.mouseDrag (mouseEvent (knob, mouse, keys, down, true));
            EXPECT_NEAR (travel (knob) - start, move.travelAfter, 1.0e-6) << "after the mouse reached y = " << mouse.y;
        }
        knob.mouseUp (mouseEvent (knob, mouse, juce::ModifierKeys::leftButtonModifier, down, true));
    }
}

TEST_F (EditorTestFixture, TheWheelMovesAKnobInSmallStepsShiftFinerEachStepOneGesture)
{
    struct Case
    {
        const char* name;
        juce::MouseWheelDetails wheel;
        bool shift;
        double travelChange;
    };
    // A notch is 50 / 256, about 0.195, so a step is about 0.0195 of the travel and a tenth of
    // that with Shift. A negative horizontal delta raises the value.
    const std::vector<Case> cases {
        { "a notch up", wheelBy (0.0f, notch), false, 0.1 * notch },
        { "a notch down", wheelBy (0.0f, -notch), false, -0.1 * notch },
        { "a notch up with Shift", wheelBy (0.0f, notch), true, 0.01 * notch },
        { "sideways, to the right", wheelBy (-notch, 0.0f), false, 0.1 * notch },
    };

    HostRecorder host;
    processor.addListener (&host);
    // The frequency knob is skewed: steps are shares of its travel, not of its range in hertz.
    auto& knob = child<ParamFocusComponent>().getKnob (0).getSlider();
    const auto index = params.focusBand().freq->getParameterIndex();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = travel (knob);
        // The counts run on across the cases, so each step is compared with the count before it:
        // one more begin, and as many ends as begins.
        const auto begins = host.begins[index];
        const auto keys = juce::ModifierKeys (c.shift ? juce::ModifierKeys::shiftModifier : 0);
        knob.mouseWheelMove (mouseEvent (knob, { 42.0f, 40.0f }, keys, { 42.0f, 40.0f }, false), c.wheel);
        EXPECT_NEAR (travel (knob) - before, c.travelChange, 1.0e-5);
        EXPECT_NEAR (params.focusBand().freq->get(), knob.getValue(), 1.0e-3);
        EXPECT_EQ (host.begins[index], begins + 1);
        EXPECT_EQ (host.ends[index], begins + 1);
    }
    // The recorder is local while the processor belongs to the fixture, so it has to be
    // unregistered before it goes out of scope.
    processor.removeListener (&host);
}

} // namespace brantel
