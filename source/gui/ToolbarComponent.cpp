/*
 * Sets up the strip's child components once in the constructor, then lays them out at fixed pixel
 * positions and paints what lies behind them. The power switch works in two halves: an attachment
 * keeps button and parameter in step, and a listener on the message thread calls powerChanged to
 * adjust the opacity. The preset bar's background is painted by the strip itself from the bounds
 * resized has set, so the component on top of it is made transparent.
 */
#include "ToolbarComponent.h"

#include "ImagesData.h"
#include "PanelHeading.h"
#include "lnf/PathData.h"

namespace brantel
{
ToolbarComponent::TitleComponent::TitleComponent()
    : outer (PanelHeading::pathFromData (paths::titleOuterData, paths::titleOuterDataSize)),
      inner (PanelHeading::pathFromData (paths::titleInnerData, paths::titleInnerDataSize))
{
}

void ToolbarComponent::TitleComponent::paint (juce::Graphics& g)
{
    if (! outer.isEmpty())
    {
        g.setColour (colours::titleDark);
        g.fillPath (outer, outer.getTransformToScaleToFit (getLocalBounds().toFloat(), true));
    }

    // In the 240 pixels resized gives the title, the inner outline gets x 80 to 160; below 160
    // pixels jmax makes the width 0, not negative.
    if (! inner.isEmpty())
    {
        // The middle word sits in the gap the outer words leave.
        const juce::Rectangle<float> middle (80.0f, 0.0f, juce::jmax (0.0f, static_cast<float> (getWidth()) - 160.0f), static_cast<float> (getHeight()));
        g.setColour (colours::titleLight);
        g.fillPath (inner, inner.getTransformToScaleToFit (middle, true));
    }
}

ToolbarComponent::ToolbarComponent (foundation::BoolParameter& powerParam,
                                    foundation::ParameterListeners& listeners,
                                    foundation::presets::PresetLibrary& presetManager,
                                    PresetFileInterface& fileInterface)
    : power (powerParam),
      presetFileInterface (fileInterface),
      presetsComp (presetManager, presetFileInterface)
{
    powerButton.setClickingTogglesState (true);
    const auto image = juce::ImageCache::getFromMemory (images::bypass_btn_png, images::bypass_btn_pngSize);
    const auto none = juce::Colours::transparentBlack;
    // One picture serves every state: 0.5 opacity at rest, 0.75 under the mouse, 1.0 while pressed
    // or switched on.
    powerButton.setImages (false, true, true, image, 0.5f, none, image, 0.75f, none, image, 1.0f, none);
    powerAttachment = std::make_unique<juce::ButtonParameterAttachment> (power, powerButton, nullptr);
    addAndMakeVisible (powerButton);

    // Off is drawn fainter than the off image alone, so the whole editor reads as switched off.
    connections += listeners.addParameterListener (power, foundation::ParameterListenerThread::MessageThread, [this] { powerChanged(); });
    powerChanged();

    addAndMakeVisible (title);

    // The look is declared before presetsComp, so it is destroyed after the component that refers
    // to it.
    presetsComp.setLookAndFeel (&presetsLNF);
    using PresetsComponent = foundation::presets::frontend::PresetsComponent;
    for (auto id : { PresetsComponent::backgroundColourID, PresetsComponent::textColourID, PresetsComponent::textHighlightColourID })
        presetsComp.setColour (id, juce::Colours::transparentBlack);
    // Empty images: the look draws the arrows as chevrons.
    juce::DrawablePath noImage;
    presetsComp.getPreviousButton().setImages (&noImage);
    presetsComp.getNextButton().setImages (&noImage);
    presetsComp.getNameEditor().setColour (juce::CaretComponent::caretColourId, colours::labelText);
    presetsComp.getNameEditor().setColour (juce::TextEditor::highlightColourId, colours::brPurple);
    addAndMakeVisible (presetsComp);

    pluginsButton.setLookAndFeel (&pluginsButtonLNF);
    addAndMakeVisible (pluginsButton);
}

void ToolbarComponent::powerChanged()
{
    // This multiplies the image's own opacity, so a switched-off button at rest shows at 0.5 x 0.5
    // = 0.25.
    powerButton.setAlpha (power.get() ? 1.0f : 0.5f);
}

void ToolbarComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (colours::bgLight);
    g.setColour (colours::bgHighlight);
    g.fillRect (0, 0, w, 1);
    g.setColour (colours::bgShadow);
    g.fillRect (0, h - 1, w, 1);

    const auto bar = presetsComp.getBounds().toFloat();
    g.setColour (colours::bgDark);
    g.fillRoundedRectangle (bar.getX(), bar.getY(), bar.getWidth() - 0.5f, bar.getHeight() - 0.5f, 3.0f);
    g.setColour (colours::bgShadow);
    // Half of the 0.5 stroke falls on each side, so the 0.25 inset puts its outer edge on the
    // bounds: 0 to 210 for a 210 pixel bar.
    g.drawRoundedRectangle (bar.getX() + 0.25f, bar.getY() + 0.25f, bar.getWidth() - 0.5f, bar.getHeight() - 0.5f, 3.0f, 0.5f);
}

void ToolbarComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto y = (h - 30) / 2;

    powerButton.setBounds (22, (h - 34) / 2, 46, 34);
    title.setBounds (180, y, 240, 30);
    presetsComp.setBounds (545, y, 210, 30);
    // Only this button follows the right edge. The preset bar ends at 755, so the two stay apart
    // from a width of 851 up.
    pluginsButton.setBounds (w - 96, y, 85, 30);
}

} // namespace brantel
