/*
 * Sets the saturators beside a captioned automatic-gain switch under one heading. The saturators'
 * parameter work stays in the harmonic component; this class passes the parameters on, assigns the
 * looks, draws the heading and sets the bounds.
 */
#include "ParamHarmonicsComponent.h"

#include "PanelWidths.h"
#include "lnf/PathData.h"

namespace brantel
{
ParamHarmonicsComponent::ParamHarmonicsComponent (const HarmonicComponent::Parameters& saturators,
                                                  juce::RangedAudioParameter& autoGainSwitchParam,
                                                  foundation::ParameterListeners& listeners)
    : harmonics (saturators, listeners),
      autoGainOnOff (autoGainSwitchParam)
{
    addAndMakeVisible (harmonics);

    autoGainCaption.setLookAndFeel (&knobLabel2LinesLNF);
    addAndMakeVisible (autoGainCaption);

    autoGainOnOff.setLookAndFeel (&automaticGainBtnLNF);
    addAndMakeVisible (autoGainOnOff);

    heading.title = PanelHeading::pathFromData (paths::harmonicsPathData, paths::harmonicsPathDataSize);
}

void ParamHarmonicsComponent::paint (juce::Graphics& g)
{
    heading.paint (g);
}

void ParamHarmonicsComponent::resized()
{
    // 312 pixels is just what three knobs need: 2 * 114 + 84.
    harmonics.setBounds (0, 0, 312, getHeight());
    // Caption and switch share the centre x = 357: 315 + 84 / 2 and 342 + 30 / 2.
    autoGainCaption.setBounds (315, 61, 84, 26);
    autoGainOnOff.setBounds (342, 100, 30, 56);

    // The heading sits where the focus panel's does: centred over that panel's width.
    heading.place (panelWidths::focus / 2, 94);
}

} // namespace brantel
