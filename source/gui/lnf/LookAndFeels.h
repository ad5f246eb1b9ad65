#pragma once

#include "Colours.h"
#include "Fonts.h"

namespace brantel::lnf
{
/** The editor's base look, also installed as the default while an editor exists. */
class GlobalLNF : public juce::LookAndFeel_V4
{
public:
    GlobalLNF();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

protected:
    SharedFonts fonts;
};

// The classes below are declared so every component can name its look; their drawing is
// being written and lands separately.
class KnobLNF : public GlobalLNF {};
class KnobGradLNF : public KnobLNF {};
class KnobGradWarmthLNF : public KnobGradLNF {};
class KnobGradCrunchLNF : public KnobGradLNF {};
class KnobGradGritLNF : public KnobGradLNF {};
class KnobLabelLNF : public GlobalLNF {};
class KnobLabel2LinesLNF : public GlobalLNF {};
class PowerBtnsLNF : public GlobalLNF {};
class AutomaticGainBtnLNF : public GlobalLNF {};
class FilterTypeBtnsLNF : public GlobalLNF {};
class PresetsCompLNF : public GlobalLNF {};
class ShowPluginListBtnLNF : public GlobalLNF {};
class HidePluginListBtnLNF : public GlobalLNF {};
class MenuLNF : public GlobalLNF {};

/** The footbar's version text. */
class VersionLabelLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

} // namespace brantel::lnf
