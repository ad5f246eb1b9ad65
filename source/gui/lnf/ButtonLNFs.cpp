/*
 * Paints the editor's special buttons and the preset bar through the callbacks that JUCE buttons
 * and labels make to their look-and-feel. Nothing is kept between calls: toggle state, enablement,
 * size, name and component ID are read from the component at each paint. Shared steps come from
 * the drawing namespace, and the fonts from the holder inherited from GlobalLNF. drawPill leaves
 * its own colour set in the Graphics, so the colour for text or lines has to be chosen after it.
 * Chevrons, the cross and the band icons are paths fitted to the button, while the power symbol
 * has a fixed size.
 */
#include "ButtonLNFs.h"

#include "Drawing.h"
#include "PathData.h"

namespace brantel::lnf
{
using namespace drawing;

//==============================================================================
void PowerBtnsLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    // Only a divider towards the value text beside the button.
    g.setColour (colours::bgLight);
    // The last pixel column is the whole background, so whatever the parent painted behind the
    // button shows through the rest.
    g.fillRect (button.getWidth() - 1, 0, 1, button.getHeight());
}

void PowerBtnsLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto centre = button.getLocalBounds().toFloat().getCentre();
    juce::Path symbol;
    // JUCE measures arc angles clockwise from twelve o'clock. Turned back by a quarter, the arc
    // runs from 45 to 315 degrees, which leaves a 90 degree gap at the top for the bar added
    // below.
    symbol.addCentredArc (centre.x, centre.y, 4.5f, 4.5f, -juce::MathConstants<float>::halfPi,
                          0.75f * juce::MathConstants<float>::pi, 2.25f * juce::MathConstants<float>::pi, true);
    symbol.startNewSubPath (centre.x, centre.y - 5.0f);
    symbol.lineTo (centre.x, centre.y - 1.0f);

    if (! button.isEnabled())
    {
        // A disabled button gets one dimmed stroke whatever its toggle state, so it never looks
        // lit.
        g.setColour (colours::dimmed (colours::labelText));
        strokeRounded (g, symbol, 1.0f);
        return;
    }

    const auto on = button.getToggleState();
    g.setColour (on ? colours::brPurple : colours::labelText);
    strokeRounded (g, symbol, 1.0f);
    // The thinner stroke goes over the first one, so a lit symbol has a highlight core with purple
    // edges. When off, both passes use the same colour.
    g.setColour (on ? colours::powerBtnHighlight : colours::labelText);
    strokeRounded (g, symbol, 0.5f);
}

//==============================================================================
void AutomaticGainBtnLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    drawPill (g, bounds);

    const auto width = bounds.getWidth();
    const auto half = bounds.getHeight() / 2.0f;
    const auto on = button.getToggleState();
    const auto enabled = button.isEnabled();

    g.setColour (enabledOrDimmed (colours::bgLight, button));
    // The indicator must come before the words, which are drawn over it. For a 30 by 40 button
    // that is on, half is 20 and the indicator covers x 1.5 to 28.5 and y 21.5 to 38.5.
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, on ? half : 0.0f, width, half).reduced (1.5f), 3.0f);

    // When disabled, lit equals the unlit colour, so both words look alike and the indicator's
    // place alone tells the state.
    const auto lit = enabled ? juce::Colours::white : colours::radioBtnOffText;
    g.setFont (fonts->regular);

    g.setColour (on ? colours::radioBtnOffText : lit);
    g.drawText ("OFF", juce::Rectangle<float> (2.0f, 2.0f, width - 3.0f, half - 3.0f), juce::Justification::centred, false);
    g.setColour (on ? lit : colours::radioBtnOffText);
    g.drawText ("ON", juce::Rectangle<float> (2.0f, half + 1.5f, width - 3.0f, half - 3.0f), juce::Justification::centred, false);
}

//==============================================================================
void FilterTypeBtnsLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto id = button.getComponentID();
    constexpr float corner = 3.0f;

    // The ends of the stack round their outer corners; their outlines run half a pixel past the
    // inner edge so that neighbouring buttons share one line.
    juce::Path shape;
    // The bell and the plain rectangle are the fallback: a button whose ID is neither "top" nor
    // "bottom", or is missing, is drawn as the middle one.
    const void* iconData = paths::bellPathData;
    size_t iconSize = paths::bellPathDataSize;
    if (id == "top")
    {
        // With h = 20 this outline's lower line is centred on y = 20, the button's edge, whereas
        // the middle button's lies at 19.5, fully inside.
        shape.addRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 0.5f, corner, corner, true, true, false, false);
        iconData = paths::lowShelfPathData;
        iconSize = paths::lowShelfPathDataSize;
    }
    else if (id == "bottom")
    {
        shape.addRoundedRectangle (0.5f, 0.0f, w - 1.0f, h - 0.5f, corner, corner, false, false, true, true);
        iconData = paths::highShelfPathData;
        iconSize = paths::highShelfPathDataSize;
    }
    else
    {
        shape.addRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    }

    g.setColour (colours::bgDark);
    g.fillPath (shape);
    g.setColour (colours::bgShadow);
    strokeRounded (g, shape, 1.0f);

    const auto on = button.getToggleState();
    if (on)
    {
        g.setColour (colours::bgLight);
        // The inset of 1.5 keeps the lit area clear of the one pixel outline, which reaches 1
        // pixel inwards.
        g.fillRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, corner);
    }

    juce::Path icon;
    icon.loadPathFromData (iconData, iconSize);
    g.setColour (on && button.isEnabled() ? juce::Colours::white : colours::radioBtnOffText);
    // The transform is applied to the icon's points before they are stroked, so the line stays one
    // pixel thick however far the icon is scaled.
    strokeRounded (g, icon, 1.0f, icon.getTransformToScaleToFit (button.getLocalBounds().reduced (5).toFloat(), true));
}

//==============================================================================
void PresetsCompLNF::drawArrow (juce::Graphics& g, juce::Button& button, bool isHighlighted, bool isDown)
{
    // The margin takes 16 pixels off each dimension, so a button must be larger than that to leave
    // room. A 30 by 30 button leaves 14 by 14, in which the chevron becomes 7 wide and 14 high.
    const auto area = button.getLocalBounds().toFloat().reduced (8.0f);
    const auto arrow = chevron();
    auto transform = arrow.getTransformToScaleToFit (area, true);
    // The button's name decides the direction: one containing "prev" in any case points left,
    // anything else right. The fitted chevron is centred in the area, so half a turn about that
    // centre flips it without moving it.
    if (button.getName().containsIgnoreCase ("prev"))
        transform = transform.rotated (juce::MathConstants<float>::pi, area.getCentreX(), area.getCentreY());

    g.setColour (buttonTextColour (button, isHighlighted, isDown));
    strokeRounded (g, arrow, 1.0f, transform);
}

void PresetsCompLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool isHighlighted, bool isDown)
{
    drawArrow (g, button, isHighlighted, isDown);
}

// An arrow button drawn without a background comes here instead; it looks the same.
void PresetsCompLNF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool isHighlighted, bool isDown)
{
    drawArrow (g, button, isHighlighted, isDown);
}

void PresetsCompLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The label's text editor shows the text during editing, and drawing it here as well would put
    // a second copy behind it.
    if (label.isBeingEdited())
        return;

    g.setColour (enabledOrDimmed (colours::labelText, label));
    g.setFont (fonts->regular);
    // Upper case is applied to the drawn copy alone, so the label keeps the name as it was set. A
    // long name is squeezed and then shortened to stay on one line.
    g.drawFittedText (label.getText().toUpperCase(), label.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
void ShowPluginListBtnLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto bounds = button.getLocalBounds();
    drawPill (g, bounds.toFloat());

    g.setColour (buttonTextColour (button, isHighlighted, isDown));
    g.setFont (fonts->regular);
    // The text starts 8 pixels in and stops 20 short of the right edge, where the chevron goes. At
    // a width of 100 it spans 8 to 80.
    g.drawFittedText (button.getButtonText(), { 8, 0, bounds.getWidth() - 28, bounds.getHeight() },
                      juce::Justification::centredLeft, 1);

    // Takes the last 20 pixels, or the whole width if the button is narrower, so the trim is never
    // negative. At 100 by 24 this leaves 88 to 92 across and 8 to 16 down, which the chevron fills
    // exactly.
    const auto arrowArea = bounds.withTrimmedLeft (bounds.getWidth() - juce::jmin (bounds.getWidth(), 20)).reduced (8);
    const auto arrow = chevron();
    strokeRounded (g, arrow, 1.0f, arrow.getTransformToScaleToFit (arrowArea.toFloat(), true));
}

//==============================================================================
void HidePluginListBtnLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    drawPill (g, button.getLocalBounds().toFloat());

    juce::Path cross;
    cross.startNewSubPath (0.0f, 0.0f);
    cross.lineTo (1.0f, 1.0f);
    cross.startNewSubPath (0.0f, 1.0f);
    cross.lineTo (1.0f, 0.0f);

    g.setColour (buttonTextColour (button, isHighlighted, isDown));
    // Keeping the proportions makes the cross square: a 32 by 28 button leaves 10 by 6, so the
    // cross is 6 by 6 and centred.
    strokeRounded (g, cross, 1.0f, cross.getTransformToScaleToFit (button.getLocalBounds().reduced (11).toFloat(), true));
}

} // namespace brantel::lnf
