/*
 * Builds, parents and places pairs of caption and knob held in two vectors, where one index names
 * both halves of a pair. The constructor gives them no parent or bounds: the panel calls addTo for
 * the one and layOut for the other.
 */
#include "KnobRow.h"

namespace brantel
{
KnobRow::KnobRow (juce::LookAndFeel& captionLook, std::initializer_list<Knob> knobsToBuild)
{
    for (const auto& knob : knobsToBuild)
    {
        auto& caption = *captions.emplace_back (std::make_unique<juce::Label>());
        caption.setText (knob.param.getName (100), juce::dontSendNotification);
        // The label does not copy the look, so captionLook must outlive the row, as must each
        // knob's look below.
        caption.setLookAndFeel (&captionLook);

        auto& slider = *knobs.emplace_back (std::make_unique<SliderParameterComponent> (knob.param));
        slider.setLookAndFeel (&knob.look);
    }
}

void KnobRow::addTo (juce::Component& owner)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        owner.addAndMakeVisible (*captions[i]);
        owner.addAndMakeVisible (*knobs[i]);
    }
}

juce::Rectangle<int> KnobRow::captionBounds (int left, int index)
{
    // With left = 60, index 2 starts at 60 + 114 * 2 = 288.
    return { left + pitch * index, captionY, knobWidth, captionHeight };
}

juce::Rectangle<int> KnobRow::knobBounds (int left, int index)
{
    return { left + pitch * index, knobY, knobWidth, knobHeight };
}

void KnobRow::layOut (int left)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        captions[i]->setBounds (captionBounds (left, static_cast<int> (i)));
        knobs[i]->setBounds (knobBounds (left, static_cast<int> (i)));
    }
}

} // namespace brantel
