#pragma once

#include "GlobalLNF.h"

namespace brantel::lnf
{
/** The saturator selectors in the knobs' value strips: a power symbol, lit when selected. */
class PowerBtnsLNF : public GlobalLNF
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
};

/** The automatic-gain switch: "OFF" over "ON", with a lighter indicator behind the current one. */
class AutomaticGainBtnLNF : public GlobalLNF
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
};

/**
    The focus band's three type buttons, stacked: they show the band's shape as an icon, never
    their text. The component IDs "top" and "bottom" mark the ends of the stack.
*/
class FilterTypeBtnsLNF : public GlobalLNF
{
public:
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;
};

/** The preset bar: chevrons for its arrow buttons and the preset name in upper case. */
class PresetsCompLNF : public GlobalLNF
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool isHighlighted, bool isDown) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

private:
    static void drawArrow (juce::Graphics& g, juce::Button& button, bool isHighlighted, bool isDown);
};

/** The toolbar's "PLUGINS" button: its text and a chevron pointing at the column it opens. */
class ShowPluginListBtnLNF : public GlobalLNF
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
};

/** The browser's close button: a cross instead of its text. */
class HidePluginListBtnLNF : public GlobalLNF
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
};

} // namespace brantel::lnf
