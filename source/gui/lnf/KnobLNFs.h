#pragma once

#include "GlobalLNF.h"

namespace brantel::lnf
{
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

/**
    A saturator's knob: its value strip leaves its first t pixels to the saturator's selector
    button, and its value line takes the colours of the saturator's disc image over two glows.
    The three saturators differ only in that image and those glows (their styles, below).
*/
class KnobGradLNF : public KnobLNF
{
public:
    struct Glow
    {
        juce::Colour colour; // its alpha is the alpha of the innermost stroke
        int strokes;
    };

    struct Style
    {
        const char* imageData; // the disc image, embedded
        int imageSize;
        Glow first, second;
    };

    explicit KnobGradLNF (const Style& style);

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The image whose colours the value line takes. */
    juce::Image getGradientImage() const;

    /** Where the gradient image is drawn in a knob of this width: over the disc. */
    static juce::Rectangle<float> getGradientArea (int width);

    static const Style warmthStyle, crunchStyle, gritStyle;

private:
    const Style style;
};

class KnobGradWarmthLNF : public KnobGradLNF
{
public:
    KnobGradWarmthLNF() : KnobGradLNF (warmthStyle) {}
};

class KnobGradCrunchLNF : public KnobGradLNF
{
public:
    KnobGradCrunchLNF() : KnobGradLNF (crunchStyle) {}
};

class KnobGradGritLNF : public KnobGradLNF
{
public:
    KnobGradGritLNF() : KnobGradLNF (gritStyle) {}
};

} // namespace brantel::lnf
