#include "ParamMixComponent.h"

#include "lnf/PathData.h"

namespace brantel
{
ParamMixComponent::ParamMixComponent (juce::RangedAudioParameter& dryWet, juce::RangedAudioParameter& outputGain)
{
    const std::array<juce::RangedAudioParameter*, 2> knobParams { &dryWet, &outputGain };
    for (size_t i = 0; i < knobParams.size(); ++i)
    {
        captions[i].setText (knobParams[i]->getName (100), juce::dontSendNotification);
        captions[i].setLookAndFeel (&knobLabelLNF);
        addAndMakeVisible (captions[i]);

        knobs[i] = std::make_unique<SliderParameterComponent> (*knobParams[i]);
        knobs[i]->setLookAndFeel (&knobLNF);
        addAndMakeVisible (*knobs[i]);
    }

    heading.leftLine = { 0, 29, 70, 1 };
    heading.rightLine = { 128, 29, 70, 1 };
    heading.titleBox = PanelHeading::boxAround ({ 99.0f, 29.0f }, 28.0f, 10.0f);
    heading.title = PanelHeading::pathFromData (paths::mixPathData, paths::mixPathDataSize);
}

void ParamMixComponent::paint (juce::Graphics& g)
{
    heading.paint (g);
}

void ParamMixComponent::resized()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto x = 114 * static_cast<int> (i);
        captions[i].setBounds (x, 61, 84, 13);
        knobs[i]->setBounds (x, 68, 84, 100);
    }
}

} // namespace brantel
