#pragma once

#include "Colours.h"
#include "Fonts.h"

namespace brantel::lnf
{
/**
    The editor's base look, also installed as the default while an editor exists, so that the
    framework's own windows (alert windows, menus, the plug-in table, progress bars) match it.
*/
class GlobalLNF : public juce::LookAndFeel_V4
{
public:
    GlobalLNF();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getPopupMenuFont() override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                          double progress, const juce::String& textToShow) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override { return false; }

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

protected:
    SharedFonts fonts;
};

/** The pop-up menus of the dot sliders: no tick marks, a lighter background. */
class MenuLNF : public GlobalLNF
{
public:
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
};

/** Knob captions: one upper-case line. */
class KnobLabelLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

/** A caption whose words stack, one per line ("AUTOMATIC" over "GAIN"). */
class KnobLabel2LinesLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

/** The footbar's version text. */
class VersionLabelLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

/**
    The panels' rotary knobs: a dark disc, a grey track and a glowing value arc that ends in a
    pointer, with the value in a rounded strip below. The slider's own label (the value box)
    and its text editor take their look from here too.
*/
class KnobLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

protected:
    /**
        Draws the disc and the track and returns the value path (arc plus pointer), built once
        for all the strokes that follow; empty when the slider is disabled and shows no value.
    */
    static juce::Path drawDiscAndTrack (juce::Graphics& g, int width, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, const juce::Slider& slider);
};

/** A knob whose value strip leaves its first t pixels to the saturator's selector button. */
class KnobGradLNF : public KnobLNF
{
public:
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    /** The image whose colours the value line takes. */
    virtual juce::Image getGradientImage() const = 0;

    /** Where the gradient image is drawn in a knob of this width: over the disc. */
    static juce::Rectangle<float> getGradientArea (int width);

protected:
    struct Glow
    {
        juce::Colour colour; // its alpha is the alpha of the innermost stroke
        int strokes;
    };

    /** The saturator knob: the value strip, the disc, two glows and the value line in the colours of the image. */
    void drawGradientKnob (juce::Graphics& g, int width, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider, Glow first, Glow second) const;
};

class KnobGradWarmthLNF : public KnobGradLNF
{
public:
    juce::Image getGradientImage() const override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

class KnobGradCrunchLNF : public KnobGradLNF
{
public:
    juce::Image getGradientImage() const override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

class KnobGradGritLNF : public KnobGradLNF
{
public:
    juce::Image getGradientImage() const override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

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
