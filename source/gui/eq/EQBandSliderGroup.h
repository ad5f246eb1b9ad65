#pragma once

#include "DotSliderGroup.h"

namespace brantel::eq
{
/** The focus band's dots; while highlighted, a ring marks the band's point. */
class EQBandSliderGroup : public DotSliderGroup
{
public:
    using DotSliderGroup::DotSliderGroup;

    void setHighlighted (bool shouldBeHighlighted) noexcept { highlighted = shouldBeHighlighted; }
    bool isHighlighted() const noexcept { return highlighted; }

    /** The ring around the first dot, as paint draws it: the dot's size plus 6 pixels. */
    juce::Rectangle<float> getRingBounds() const;

    void paint (juce::Graphics& g) override;

private:
    bool highlighted = false;
};

} // namespace brantel::eq
