#include "FootbarComponent.h"

#include "processor/PluginProcessor.h"

namespace brantel
{
FootbarComponent::FootbarComponent()
{
    versionLabel.setText (PluginProcessor::versionString, juce::dontSendNotification);
    addAndMakeVisible (versionLabel);
    versionLabel.setLookAndFeel (&versionLNF);
}

FootbarComponent::~FootbarComponent()
{
    versionLabel.setLookAndFeel (nullptr);
}

void FootbarComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::bgDark);
    g.setColour (colours::bgShadow);
    g.fillRect (0, 0, getWidth(), 1);
}

void FootbarComponent::resized()
{
    versionLabel.setBounds (10, 0, getWidth(), getHeight());
}

} // namespace brantel
