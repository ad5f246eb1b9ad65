#pragma once

#include "SliderParameterComponent.h"

#include <vector>

namespace brantel
{
/**
    The captioned knobs of a bottom panel, side by side: each parameter's name above a knob
    bound to it. Every panel's row has the same pitch and heights; only where it starts differs.

    Not a component of its own: captions and knobs are the panel's children, so the panel (a
    saturator's selector, for one) can place things over them in its own coordinates.
*/
class KnobRow
{
public:
    static constexpr int pitch = 114; // from one knob's left edge to the next one's
    static constexpr int knobWidth = 84;
    static constexpr int captionY = 61;
    static constexpr int captionHeight = 13;
    // The knob's disc starts 12 pixels below its top, so the caption covers only empty knob.
    static constexpr int knobY = 68;
    static constexpr int knobHeight = 100;

    struct Knob
    {
        juce::RangedAudioParameter& param;
        juce::LookAndFeel& look;
    };

    KnobRow (juce::LookAndFeel& captionLook, std::initializer_list<Knob> knobs);

    /** Makes every caption and knob a visible child of owner, each caption just before its knob. */
    void addTo (juce::Component& owner);

    /** Where the index-th caption and knob go in a row whose first knob starts at x = left. */
    static juce::Rectangle<int> captionBounds (int left, int index);
    static juce::Rectangle<int> knobBounds (int left, int index);

    /** Places every caption and knob, the first at x = left. */
    void layOut (int left);

    size_t size() const noexcept { return knobs.size(); }
    juce::Label& getCaption (size_t index) { return *captions[index]; }
    SliderParameterComponent& getKnob (size_t index) { return *knobs[index]; }

private:
    std::vector<std::unique_ptr<juce::Label>> captions;
    std::vector<std::unique_ptr<SliderParameterComponent>> knobs;

    JUCE_DECLARE_NON_COPYABLE (KnobRow)
};

} // namespace brantel
