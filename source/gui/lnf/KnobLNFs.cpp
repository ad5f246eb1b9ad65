/*
 * Draws the rotary knobs and their value boxes. In both knob classes drawRotarySlider calls
 * drawDiscAndTrack, which paints the disc and the full track and returns the value arc with its
 * pointer as one path, or an empty path for a disabled slider, at which the caller stops. The
 * caller then strokes that path with glows and a bright line, in a flat colour for KnobLNF and in
 * the colours of an image for KnobGradLNF. Positions follow from the slider's width through
 * discOrigin, while the value box hangs from the bottom edge, so the slider needs enough height
 * for both.
 */
#include "KnobLNFs.h"

#include "Drawing.h"
#include "ImagesData.h"

namespace brantel::lnf
{
using namespace drawing;

namespace
{
    // The disc's radius is 30, so the track lies 6 pixels inside its rim and the pointer runs from
    // radius 24 in to 9.
    constexpr int discSize = 60;
    constexpr float trackRadius = 24.0f;
    constexpr float pointerRadius = 9.0f;

    /** The disc's top-left corner, in both x and y: the knob is centred in the slider's width. */
    int discOrigin (int width) { return (width - discSize) / 2; }

    /**
        Strokes the path ever wider and fainter, 2, 3, 4 ... pixels thick, each stroke's alpha
        the colour's alpha divided by the square of its index.
    */
    void strokeFadingGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int strokes)
    {
        for (int n = 1; n <= strokes; ++n)
        {
            // An alpha of 204 gives 204, 51 and 23 for the first three strokes and 2 for the
            // tenth. The strokes overlap, so the glow is strongest along the middle of the path.
            const auto alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() / (float) (n * n)));
            g.setColour (colour.withAlpha ((juce::uint8) alpha));
            strokeRounded (g, path, (float) (n + 1));
        }
    }
} // namespace

//==============================================================================
void KnobLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto bounds = label.getLocalBounds().toFloat();
    g.setColour (colours::knobValueBox);
    g.fillRoundedRectangle (bounds, bounds.getHeight() / 2.0f);

    // The box is filled before this test so that it stays in place during editing, when the editor
    // supplies the text.
    if (label.isBeingEdited())
        return;

    g.setColour (enabledOrDimmed (colours::labelText, label));
    g.setFont (fonts->mono);
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1);
}

juce::Label* KnobLNF::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (fonts->mono);
    // A label passes the colours set on it to the editor it opens, so this editor ID on the box
    // colours the selection while a value is typed.
    box->setColour (juce::TextEditor::highlightColourId, colours::brPurple);
    return box;
}

void KnobLNF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (colours::knobValueBox);
    // Repeats the capsule of drawLabel, so the box keeps its look when editing starts. The radius
    // is halved as an integer, so a height of 15 gives 7.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) (height / 2));
}

// Deliberately empty: it replaces the outline the base class would draw around the rounded editor.
void KnobLNF::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

juce::Slider::SliderLayout KnobLNF::getSliderLayout (juce::Slider& slider)
{
    const auto w = slider.getWidth(), h = slider.getHeight(), t = slider.getTextBoxHeight();
    juce::Slider::SliderLayout layout;
    // drawRotarySlider uses just the width of these bounds and ignores their position and height,
    // so the offset of half the width does not move the drawn knob.
    layout.sliderBounds = { w / 2, 0, w, h };
    layout.textBoxBounds = { 0, h - t, w, t };
    return layout;
}

juce::Path KnobLNF::drawDiscAndTrack (juce::Graphics& g, int width, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, const juce::Slider& slider)
{
    // A width of 80 gives r = 10 and a centre of 40. Both serve for x and y, so the gap above the
    // disc equals the one beside it.
    const auto r = discOrigin (width);
    const auto c = (float) (r + discSize / 2);

    g.setColour (colours::bgDark);
    g.fillEllipse ((float) r, (float) r, (float) discSize, (float) discSize);

    juce::Path track;
    track.addCentredArc (c, c, trackRadius, trackRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (colours::bgLight);
    strokeRounded (g, track, 2.0f);

    // The empty path tells the callers to stop, which leaves a disabled knob with its disc and
    // track but no value.
    if (! slider.isEnabled())
        return {};

    // The arc up to the value, then in towards the centre as the pointer.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path value;
    value.addCentredArc (c, c, trackRadius, trackRadius, 0.0f, rotaryStartAngle, angle, true);
    // Arc angles start at twelve o'clock but cos and sin at three, hence the quarter turn taken
    // off. Angle 0 gives a point 9 pixels straight above the centre. This line also keeps the path
    // from being empty at sliderPos 0, so empty means disabled.
    value.lineTo (c + pointerRadius * std::cos (angle - juce::MathConstants<float>::halfPi),
                  c + pointerRadius * std::sin (angle - juce::MathConstants<float>::halfPi));
    return value;
}

void KnobLNF::drawRotarySlider (juce::Graphics& g, int, int, int width, int, float sliderPos,
                                float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto value = drawDiscAndTrack (g, width, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    if (value.isEmpty())
        return;

    g.setColour (colours::mainLineColour);
    strokeRounded (g, value, 2.0f);

    struct Stroke
    {
        float thickness;
        juce::uint8 alpha;
    };
    // The alphas fall as in strokeFadingGlow: 255 divided by the square of the thickness less one,
    // as in 255 / 4 = 64 for 3 pixels and 255 / 9 = 28 for 4. The opaque 2 pixel step is the line
    // stroked above.
    static constexpr Stroke purpleGlow[] = { { 3.0f, 0x40 }, { 4.0f, 0x1c }, { 5.0f, 0x10 },
                                             { 6.0f, 0x0a }, { 7.0f, 0x07 }, { 8.0f, 0x05 },
                                             { 9.0f, 0x04 }, { 10.0f, 0x03 }, { 11.0f, 0x03 } };
    for (const auto& stroke : purpleGlow)
    {
        g.setColour (colours::mainLineColour.withAlpha (stroke.alpha));
        strokeRounded (g, value, stroke.thickness);
    }

    strokeFadingGlow (g, value, colours::blue80, 8);

    // The glows also cover the line itself, so it is stroked again to bring back its full colour.
    g.setColour (colours::mainLineColour);
    strokeRounded (g, value, 2.0f);
}

//==============================================================================
juce::Slider::SliderLayout KnobGradLNF::getSliderLayout (juce::Slider& slider)
{
    const auto w = slider.getWidth(), h = slider.getHeight(), t = slider.getTextBoxHeight();
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { w / 2, 0, w, h };
    // Leaves a square of the strip's height free at the left for the selector button. With w = 80
    // and t = 16 the box spans 16 to 80.
    layout.textBoxBounds = { t, h - t, w - t, t };
    return layout;
}

juce::Rectangle<float> KnobGradLNF::getGradientArea (int width)
{
    // This must stay the square in which drawDiscAndTrack paints the disc, since the image's
    // colours are placed by it.
    const auto r = (float) discOrigin (width);
    return { r, r, (float) discSize, (float) discSize };
}

void KnobGradLNF::drawRotarySlider (juce::Graphics& g, int, int, int width, int, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The whole value strip, including the part under the selector button.
    const auto t = (float) slider.getTextBoxHeight();
    g.setColour (colours::knobValueBox);
    // Painted before the test for an empty path, so a disabled knob keeps its strip.
    g.fillRoundedRectangle (0.0f, (float) slider.getHeight() - t, (float) width, t, t / 2.0f);

    const auto value = drawDiscAndTrack (g, width, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    if (value.isEmpty())
        return;

    strokeFadingGlow (g, value, style.first.colour, style.first.strokes);
    strokeFadingGlow (g, value, style.second.colour, style.second.strokes);

    // The line itself takes the colours of the disc image under it.
    juce::Path line;
    // Turning the stroke into an outline gives a shape that can be filled with an image. It is
    // filled after the glows so that it lies on top of them.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (line, value);

    const auto image = getGradientImage();
    // Without a valid image the knob keeps its glows but gets no line, and the divisions by the
    // image's size below are not reached.
    if (! image.isValid())
        return;

    const auto area = getGradientArea (width);
    // Scaling comes first, since the other order would scale the offset too. For a 120 by 120
    // image and a width of 80 it halves the image and then moves it to (10, 10).
    const auto toDisc = juce::AffineTransform::scale (area.getWidth() / (float) image.getWidth(),
                                                      area.getHeight() / (float) image.getHeight())
                            .translated (area.getPosition());
    g.setFillType (juce::FillType (image, toDisc));
    g.fillPath (line);
}

KnobGradLNF::KnobGradLNF (const Style& knobStyle)
    : style (knobStyle)
{
}

juce::Image KnobGradLNF::getGradientImage() const
{
    // This runs at each paint of an enabled knob; the cache hands back the decoded image while it
    // still holds it, which saves decoding it again.
    return juce::ImageCache::getFromMemory (style.imageData, style.imageSize);
}

// The second glow's alpha is the leading 0x4c, or 76, so it starts much fainter than the first at
// 204 and drops to 19 by its second stroke.
const KnobGradLNF::Style KnobGradLNF::warmthStyle { images::gradWarm_png, images::gradWarm_pngSize,
                                                    { colours::gradPink.withAlpha ((juce::uint8) 0xcc), 10 }, { juce::Colour (0x4ccc0066), 8 } };
const KnobGradLNF::Style KnobGradLNF::crunchStyle { images::gradCool_png, images::gradCool_pngSize,
                                                    { colours::brPurple, 10 }, { colours::blue80, 8 } };
// Shares both glows with crunchStyle; the image alone tells the two apart.
const KnobGradLNF::Style KnobGradLNF::gritStyle { images::gradRainbow_png, images::gradRainbow_pngSize,
                                                  { colours::brPurple, 10 }, { colours::blue80, 8 } };

} // namespace brantel::lnf
