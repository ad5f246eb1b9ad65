/*
 * Draws buttons, knobs, menu items and text with the plug-in's looks and judges the resulting
 * pixels, so the looks are tested by what they paint. The small helpers count, compare or locate
 * pixels, and the tests combine them with sample points worked out from the components' fixed
 * sizes. The knob tests run once per look through a parameterised fixture, whose render step also
 * records the slider's angles for finding the pointer afterwards. Where a test expects two images
 * to be equal, a second look or font is often used to show that the comparison can fail. Looks are
 * detached from their components after drawing, and the default look is put back after use.
 */
#include "gui/GuiTestUtils.h"
#include "gui/lnf/LookAndFeels.h"

#include <gtest/gtest.h>

#include <functional>

namespace brantel::lnf
{
namespace
{
    // The palette's greys and their blends stay below this; the knobs' value lines and glows
    // are well above it.
    bool isColourful (juce::Colour c)
    {
        // All three limits must hold: a nearly transparent or nearly black pixel can still report
        // a high saturation, because its small channel values make the ratio meaningless.
        return c.getAlpha() > 0x40 && c.getSaturation() > 0.35f && c.getBrightness() > 0.2f;
    }

    // The right and bottom edges are exclusive, so an area of { 30, 10, 40, 12 } covers columns 30
    // to 69 and rows 10 to 21, 480 pixels in all.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += test (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    // The sizes are compared first so that the loops never read b outside its bounds. Pixels must
    // match exactly, alpha included, which suits two drawings made by the same renderer.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // The tolerance applies to each channel separately and alpha is not looked at, so this fits
    // places where the drawing is known to be opaque.
    bool near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
               && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    }

    /** The component drawn with the look, then released from it. */
    juce::Image renderWith (juce::LookAndFeel& look, juce::Component& component)
    {
        // The component does not own its look. Letting go of it before returning means that
        // neither the caller's look nor its component depends on which of them is destroyed first.
        component.setLookAndFeel (&look);
        auto image = test::render (component);
        component.setLookAndFeel (nullptr);
        return image;
    }

    //==========================================================================
    // Knobs at their panel size: 84 x 100 with a 21-pixel value strip; the disc's centre is
    // (42, 42) and the track's radius 24.
    constexpr float knobCentre = 42.0f;

    // Angles run clockwise from twelve o'clock, as in the slider's rotary parameters, hence sine
    // for x and minus cosine for y. Angle 0 at radius 16 gives (42, 26), straight above the
    // centre; rounding down picks the pixel that contains the point.
    juce::Point<int> onKnob (float angle, float radius)
    {
        return { (int) std::floor (knobCentre + radius * std::sin (angle)),
                 (int) std::floor (knobCentre - radius * std::cos (angle)) };
    }

    // One row of the knob suite: how to build the look, and what differs between looks in the
    // expected picture. The tests themselves hold no branches per look.
    struct KnobCase
    {
        const char* name;
        // A factory and not an instance, so that each rendering starts with a fresh look and no
        // state carries over between tests.
        std::function<std::unique_ptr<juce::LookAndFeel>()> make;
        juce::Colour lineColour; // the value line where it crosses the top of the track
        int valueTextLeft;       // the saturators' value text starts right of their selector button
    };

    // GoogleTest finds this overload through the parameter's namespace and uses it in its
    // messages. Without it a failing case would be shown as raw bytes.
    void PrintTo (const KnobCase& c, std::ostream* os) { *os << c.name; }

    // The fixture for the tests that run on all the knob looks. renderKnob has to come first in a
    // test, since angleAt works from the angles it stores.
    class KnobLook : public ::testing::TestWithParam<KnobCase>
    {
    protected:
        // Builds a slider with the case's look, draws it once and keeps its start and end angles.
        // The look is declared before the slider, so it also outlives it.
        juce::Image renderKnob (double value, bool enabled)
        {
            auto look = GetParam().make();
            juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
            slider.setLookAndFeel (look.get());
            // The 21-pixel text box takes the bottom of the 100-pixel height and leaves rows 0 to
            // 78 to the knob. knobArea and valueTextPeak rely on this split.
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 21);
            slider.setRange (0.0, 1.0);
            slider.setValue (value, juce::dontSendNotification);
            slider.setBounds (0, 0, 84, 100);
            slider.setEnabled (enabled);
            // The angles are read from the slider that is drawn, so the sample points follow it if
            // its sweep changes.
            startAngle = slider.getRotaryParameters().startAngleRadians;
            endAngle = slider.getRotaryParameters().endAngleRadians;
            auto image = test::render (slider);
            // The look is destroyed when this function ends, so the slider must drop it here.
            slider.setLookAndFeel (nullptr);
            return image;
        }

        // The slider's range is 0 to 1, so a value is also its share of the sweep: 0 gives
        // startAngle, 1 gives endAngle, and 0.75 lies three quarters of the way between them.
        float angleAt (double value) const { return startAngle + (float) value * (endAngle - startAngle); }

        /** The brightest red in the value text: the text's colour where a glyph covers a pixel fully. */
        int valueTextPeak (const juce::Image& image) const
        {
            // Taking the maximum passes over the softened edges of the glyphs, which are blends of
            // text and box. It works because the text is brighter than the box behind it.
            int peak = 0;
            for (int y = 79; y < 100; ++y)
                for (int x = GetParam().valueTextLeft; x < 84; ++x)
                    peak = juce::jmax (peak, (int) image.getPixelAt (x, y).getRed());
            return peak;
        }

        // Both are zero until renderKnob has run, and hold the angles of the latest rendering
        // after that.
        float startAngle = 0.0f, endAngle = 0.0f;
        const juce::Rectangle<int> knobArea { 0, 0, 84, 79 };
        // Row 17 covers the distances 24 to 25 above the centre at y = 42, which is where the
        // track of radius 24 passes the top.
        const juce::Point<int> topOfTrack { 42, 17 };
    };

    // At three quarters of the sweep the value line has already passed the top of the track, so
    // the top must show the look's line colour.
    TEST_P (KnobLook, DrawsTheValueLineAndItsGlowUpToThePointer)
    {
        const auto image = renderKnob (0.75, true);

        // The area has 84 x 79 = 6636 pixels. The 200 is only a lower bound, enough to tell a line
        // with its glow from a lone pointer or an empty disc.
        EXPECT_GT (countPixels (image, knobArea, isColourful), 200);
        EXPECT_PRED3 (near, image.getPixelAt (topOfTrack.x, topOfTrack.y), GetParam().lineColour, 16);
        // Radius 16 is well inside the track's 24, so this sample meets the pointer and not the
        // value line.
        const auto pointer = onKnob (angleAt (0.75), 16.0f);
        EXPECT_TRUE (isColourful (image.getPixelAt (pointer.x, pointer.y)));
    }

    TEST_P (KnobLook, AtItsMinimumDrawsOnlyThePointer)
    {
        const auto image = renderKnob (0.0, true);

        const auto pointer = onKnob (startAngle, 16.0f);
        EXPECT_TRUE (isColourful (image.getPixelAt (pointer.x, pointer.y)));
        // Far along the track from the pointer there is no arc and no glow.
        EXPECT_PRED3 (near, image.getPixelAt (topOfTrack.x, topOfTrack.y), colours::bgLight, 2);
        // This block surrounds the top of the track, so a glow beside the line would be noticed as
        // well as the line itself.
        EXPECT_EQ (countPixels (image, { 30, 10, 40, 12 }, isColourful), 0);
    }

    // Both pictures use the same value, so whatever differs between them comes from the enabled
    // state alone.
    TEST_P (KnobLook, DisabledShowsOnlyTheDiscAndTheTrackAndDimsTheValue)
    {
        const auto enabled = renderKnob (0.75, true);
        const auto disabled = renderKnob (0.75, false);

        EXPECT_EQ (countPixels (disabled, knobArea, isColourful), 0);
        EXPECT_PRED3 (near, disabled.getPixelAt (topOfTrack.x, topOfTrack.y), colours::bgLight, 2);
        const auto pointer = onKnob (angleAt (0.75), 16.0f);
        // An exact match is possible here because the point lies in the disc's flat fill, away
        // from edges and blending.
        EXPECT_EQ (disabled.getPixelAt (pointer.x, pointer.y), colours::bgDark);

        const auto fullText = colours::labelText.getRed();
        // A dimmed value is expected halfway between the box and the full text colour, which is
        // what text drawn at half opacity over the box gives.
        const auto halfText = colours::knobValueBox.interpolatedWith (colours::labelText, 0.5f).getRed();
        EXPECT_NEAR (valueTextPeak (enabled), fullText, 4);
        EXPECT_NEAR (valueTextPeak (disabled), halfText, 4);
    }

    // Turns a look's type into a factory returning the common base class, so that looks of
    // different types fit into one table of cases.
    template <typename Look>
    std::function<std::unique_ptr<juce::LookAndFeel>()> maker()
    {
        return [] { return std::make_unique<Look>(); };
    }

    // The last argument names the tests after the cases, so names must be unique and made of
    // letters, digits or underscores. The three saturator colours are also the top rim colours
    // that the EmbeddedImages test expects of the gradient discs; a change of artwork touches both
    // places.
    INSTANTIATE_TEST_SUITE_P (, KnobLook,
                              ::testing::Values (KnobCase { "Plain", maker<KnobLNF>(), colours::mainLineColour, 0 },
                                                 // The saturators' lines take the top of their discs' colour runs.
                                                 KnobCase { "Warmth", maker<KnobGradWarmthLNF>(), juce::Colour (0xffef6825), 21 },
                                                 KnobCase { "Crunch", maker<KnobGradCrunchLNF>(), juce::Colour (0xff2889ed), 21 },
                                                 KnobCase { "Grit", maker<KnobGradGritLNF>(), juce::Colour (0xff86dc56), 21 }),
                              [] (const auto& info) { return std::string (info.param.name); });

    //==========================================================================
    TEST (FilterTypeButtons, ShowTheirBandShapeByComponentIdAndNeverTheirText)
    {
        // Where the icon runs at its left end, in its middle and at its right end.
        enum Height { low, high, between };
        // The left, middle and right heights describe the icon's outline, and the two flags say
        // which end of the button group the button closes off.
        struct Case
        {
            const char* id;
            Height left, middle, right;
            bool topRounded, bottomRounded;
        };
        // The last row uses an id that has no shape of its own and expects the same picture as
        // "middle": a bell with square corners.
        const Case cases[] = {
            { "top", high, between, low, true, false },    // low shelf
            { "bottom", low, between, high, false, true }, // high shelf
            { "middle", low, high, low, false, false },    // bell
            { "anything", low, high, low, false, false },
        };

        FilterTypeBtnsLNF look;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.id);
            // The text names a low shelf in all the cases, so a look that chose its icon by the
            // text would fail for the other ids.
            juce::ToggleButton button ("Low-Shelf");
            button.setComponentID (c.id);
            button.setBounds (0, 0, 30, 28);
            // The button is switched on because the height scan below looks for the bright, lit
            // icon.
            button.setToggleState (true, juce::dontSendNotification);
            const auto withText = renderWith (look, button);
            button.setButtonText ({});
            // Drawing again without the text must change no pixel at all, which proves that the
            // text is not painted either.
            EXPECT_TRUE (samePixels (withText, renderWith (look, button)));

            // The lit icon is white; it is 8.4 pixels high, centred on y = 14.
            const auto iconHeight = [&] (int x)
            {
                // Finds the icon's row in one column as the mean of the rows weighted by
                // brightness. The icon spans about y = 9.8 to 18.2, so an upper end falls below
                // the limit of 12, a lower end above 16, and the middle of a slope near 14.
                float weight = 0.0f, sum = 0.0f;
                for (int y = 5; y < 23; ++y)
                    if (const auto level = (float) withText.getPixelAt (x, y).getRed(); level > 0x60)
                        weight += level, sum += level * (float) y;
                // In a column without bright pixels the sum is 0 and the divisor 1, which would
                // read as "high". The check on the weight reports that case.
                const auto centre = sum / juce::jmax (1.0f, weight);
                EXPECT_GT (weight, 0.0f) << "no icon at x = " << x;
                return centre < 12.0f ? high : centre > 16.0f ? low : between;
            };
            EXPECT_EQ (iconHeight (6), c.left);
            EXPECT_EQ (iconHeight (15), c.middle);
            EXPECT_EQ (iconHeight (23), c.right);

            // A rounded corner leaves the outermost pixel mostly transparent. Rows 0 and 27 are
            // the first and last of the 28-pixel height, and the left corner stands for both.
            const auto cornerIsRounded = [&] (int y) { return withText.getPixelAt (0, y).getAlpha() < 0x80; };
            EXPECT_EQ (cornerIsRounded (0), c.topRounded);
            EXPECT_EQ (cornerIsRounded (27), c.bottomRounded);
        }
    }

    //==========================================================================
    TEST (AutomaticGainSwitch, HighlightsTheWordOfItsStateUnlessDisabled)
    {
        struct Case
        {
            bool on, enabled, offLit, onLit;
        };
        // The first two rows show that exactly the word of the current state is lit, the last two
        // that disabling darkens both words whatever the state.
        const Case cases[] = {
            { false, true, true, false },
            { true, true, false, true },
            { false, false, false, false },
            { true, false, false, false },
        };

        AutomaticGainBtnLNF look;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.enabled ? "" : ", disabled"));
            juce::TextButton button;
            button.setBounds (0, 0, 30, 56);
            button.setToggleState (c.on, juce::dontSendNotification);
            button.setEnabled (c.enabled);
            const auto image = renderWith (look, button);

            // The brightest pixel of each word: white where lit, else no brighter than
            // radioBtnOffText, yet brighter than the switch behind it.
            const auto peak = [&] (int top)
            {
                // Each word has a half of the 56-pixel height to itself. Three pixels are left out
                // on all sides of that 30 x 28 half, which keeps the indicator's edge out of the
                // measurement.
                int brightest = 0;
                for (int y = top + 3; y < top + 25; ++y)
                    for (int x = 3; x < 27; ++x)
                        brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());
                return brightest;
            };
            for (const auto& [top, lit] : { std::pair (0, c.offLit), std::pair (28, c.onLit) })
            {
                // An unlit word is checked from both sides: the upper bound shows that it is not
                // lit, and the lower bound, 8 above bgLight, that it is still drawn.
                if (lit)
                    EXPECT_GT (peak (top), 0xc0) << "word at y = " << top;
                else
                    EXPECT_TRUE (peak (top) > colours::bgLight.getGreen() + 8 && peak (top) <= colours::radioBtnOffText.getGreen())
                        << "word at y = " << top << ": " << peak (top);
            }

            // The indicator sits behind the word of the state, its edge clear of the text.
            const auto indicator = c.enabled ? colours::bgLight : colours::bgDark.interpolatedWith (colours::bgLight, 0.5f);
            // Column 2 is just outside the columns scanned for text, and rows 14 and 42 are the
            // middles of the two halves. The second check makes sure that the other half has no
            // indicator.
            EXPECT_PRED3 (near, image.getPixelAt (2, c.on ? 42 : 14), indicator, 2);
            EXPECT_PRED3 (near, image.getPixelAt (2, c.on ? 14 : 42), colours::bgDark, 2);
        }
    }

    //==========================================================================
    juce::Image menuItem (juce::LookAndFeel& look, bool ticked)
    {
        // The canvas starts out transparent and the item is active and not highlighted, so two
        // calls with the same look can differ only by the tick.
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, ticked, false, "Automate", {}, nullptr, nullptr);
        return image;
    }

    TEST (MenuLook, ATickedItemShowsNoTick)
    {
        MenuLNF menu;
        EXPECT_TRUE (samePixels (menuItem (menu, true), menuItem (menu, false)));

        // The counterpart: this look does draw a tick, which shows that the comparison above would
        // notice one.
        GlobalLNF global;
        EXPECT_FALSE (samePixels (menuItem (global, true), menuItem (global, false)));
    }

    //==========================================================================
    juce::Image textIn (const juce::Font& font, const juce::String& text)
    {
        // White text on a transparent canvas, placed the same way each time, so two images with
        // the same text differ only if the glyphs do.
        juce::Image image (juce::Image::ARGB, 160, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centredLeft, false);
        return image;
    }

    TEST (GlobalLook, AnyFontAskedForByNameIsTheRegularFace)
    {
        SharedFonts fonts;
        const auto regular = fonts->regular.withHeight (20.0f);
        // Makes a new font on each call, because a Font object keeps the typeface it first
        // resolved and would carry it across the change of default look below.
        const auto byName = [] { return juce::Font ("DejaVu Serif", 20.0f, juce::Font::plain); };

        GlobalLNF look;
        // The names cover an ordinary family, one that does not exist and the framework's
        // placeholder names. All are asked for in bold, so the style is shown to be ignored too.
        for (const auto& name : { juce::String ("DejaVu Serif"), juce::String ("No Such Face"),
                                  juce::Font::getDefaultSansSerifFontName(), juce::Font::getDefaultMonospacedFontName() })
            EXPECT_EQ (look.getTypefaceForFont (juce::Font (name, 20.0f, juce::Font::bold)), regular.getTypefacePtr()) << name;

        // The framework keeps the layout of drawn text by font name, so each case draws its own words.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        // The look acts here only through being the default one. EXPECT is used and not ASSERT, so
        // a mismatch still lets the lines below restore the default.
        EXPECT_TRUE (samePixels (textIn (byName(), "Harmonics"), textIn (regular, "Harmonics")));
        // The look is a local object, so the framework must stop using it before the test ends.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // Typefaces already resolved through the look stay cached by name. Without clearing them
        // the last check could still get the regular face.
        juce::Typeface::clearTypefaceCache();

        // With the look gone the same name gives a different face, so the match above was the
        // look's doing.
        EXPECT_FALSE (samePixels (textIn (byName(), "Focus"), textIn (regular, "Focus")));
    }

    //==========================================================================
    TEST (PresetBarLook, TheArrowNamedPrevPointsLeft)
    {
        struct Case
        {
            const char* name;
            juce::DrawableButton::ButtonStyle style;
            bool pointsLeft;
        };
        // The rows mix upper and lower case and both button styles, so the direction may depend
        // only on the name, compared without regard to case.
        const Case cases[] = {
            { "Previous", juce::DrawableButton::ImageFitted, true },
            { "PREV", juce::DrawableButton::ImageOnButtonBackground, true },
            { "Next", juce::DrawableButton::ImageFitted, false },
            { "next preset", juce::DrawableButton::ImageOnButtonBackground, false },
        };

        PresetsCompLNF look;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            juce::DrawableButton button (c.name, c.style);
            button.setBounds (0, 0, 30, 30);
            const auto image = renderWith (look, button);

            const auto meanX = [&] (int y)
            {
                // The mean column of one row, weighted by alpha so that softened edges count less.
                // A row with nothing drawn gives 0.
                float weight = 0.0f, sum = 0.0f;
                for (int x = 0; x < 30; ++x)
                    if (const auto a = (float) image.getPixelAt (x, y).getAlpha(); a > 0x40)
                        weight += a, sum += a * (float) x;
                return sum / juce::jmax (1.0f, weight);
            };
            // A chevron's ends are at its top and bottom rows; its tip is in the middle row.
            const auto tip = meanX (15), end = meanX (9);
            // A mean of 0 means that nothing was drawn in row 9, and the comparison below would
            // then say nothing about direction.
            ASSERT_GT (end, 0.0f);
            EXPECT_EQ (tip < end, c.pointsLeft);
        }
    }

} // namespace
} // namespace brantel::lnf
