/*
 * Tests the equaliser plot by what it draws and by what mouse actions do to the band's parameters.
 * Expected positions come from axis formulas written out here, so an error in the plot's own
 * mapping cannot hide itself. Parameter changes are set first and then announced through the
 * listeners, and only after that are dots, ring and rendered pixels read. Drags and wheel moves
 * enter through the slider group, which picks the dots by the modifier keys. The curve is also
 * compared with an impulse response measured from the audio equaliser.
 */
#include "gui/eq/EQPlot.h"

#include "MouseEvents.h"
#include "TestUtils.h"
#include "dsp/Eq.h"
#include "gui/GuiTestUtils.h"
#include "gui/lnf/Colours.h"
#include "processor/PluginParameterState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace brantel::eq
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The plot's axes, written out: 18 Hz ... 32 kHz on a log axis, -23 ... +20 dB on a linear one.
    float xFor (float hz, float width) { return width * std::log (hz / 18.0f) / std::log (32000.0f / 18.0f); }
    // Rows count downwards from +20 dB, so at a height of 400 the 0 dB line falls at 20 * 400 / 43
    // = 186.05.
    float yFor (float dB, float height) { return (20.0f - dB) * height / 43.0f; }

    // The plot keeps using the listeners and parameters, so it is declared after them and
    // destroyed before them.
    struct PlotFixture : testing::Test
    {
        PluginParameterState params;
        foundation::ParameterListeners listeners { params };
        EQPlot plot { listeners, params.focusBand(), *params.power };

        PlotFixture() { plot.setSize (1000, 400); }

        foundation::equaliser::EQBandParams& band() { return params.focusBand(); }

        /** What the 20 ms poll would deliver. */
        void announce() { listeners.updateBroadcastersFromMessageThread(); }

        // Worked out from the parameters and not asked of the plot; it follows the current values,
        // so take a copy before a drag if the old point is needed later.
        juce::Point<float> bandPoint() { return { xFor (band().freq->get(), 1000.0f), yFor (band().gain->get(), 400.0f) }; }
    };

    /** Area and centre of what a component draws, from the alpha of its snapshot. */
    struct Blob
    {
        float area = 0.0f;
        juce::Point<float> centre;
    };

    // Sums alpha as area, so a half-covered edge pixel counts as half, and weights pixel centres
    // by the same alpha to find the middle.
    Blob measure (const juce::Image& image)
    {
        Blob blob;
        juce::Point<double> sum;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y).getFloatAlpha();
                blob.area += a;
                sum += juce::Point<double> (x + 0.5, y + 0.5) * (double) a;
            }
        // An empty image would divide by zero; its centre stays at the origin and its area at 0,
        // which is what tests for a hidden ring look at.
        if (blob.area > 0.0f)
            blob.centre = (sum / (double) blob.area).toFloat();
        return blob;
    }

    // Accepts blended text pixels too, through wide limits around the label colour. Red and blue
    // must lie within 20 of each other, which keeps out strongly tinted pixels such as those of
    // the blue curve.
    bool isLabelColour (juce::Colour c)
    {
        const auto label = brantel::colours::labelText;
        return c.getAlpha() > 128 && std::abs (c.getRed() - label.getRed()) < 40 && std::abs (c.getBlue() - label.getBlue()) < 40
               && std::abs (c.getRed() - c.getBlue()) < 20;
    }
} // namespace

struct PlotGeometry
{
    int width, height;
    // In the rows below, the font is 0.03 of the height, the margin a sixth of the font and the
    // thumb 0.025 of the width, each cut to a whole number: 640 by 300 gives 9, 1 and 16.
    int fontHeight, labelMargin, thumbWidth;
    // Differs from the thumb at the extremes: thumbs of 2, 16 and 50 pixels are drawn as 6, 16 and
    // 20.
    float drawnDiameter;
};

class EQPlotGeometryTest : public testing::TestWithParam<PlotGeometry>
{
};

TEST_P (EQPlotGeometryTest, FontMarginAndDotsFollowThePlotSize)
{
    const auto c = GetParam();
    PluginParameterState params;
    foundation::ParameterListeners listeners { params };
    test::setParam (*params.focusBand().freq, 300.0f);
    test::setParam (*params.focusBand().gain, 6.0f);
    EQPlot plot { listeners, params.focusBand(), *params.power };
    plot.setSize (c.width, c.height);

    EXPECT_EQ (plot.getFontHeight(), c.fontHeight);
    EXPECT_EQ (plot.getLabelMargin(), c.labelMargin);

    const juce::Point<float> point { xFor (300.0f, (float) c.width), yFor (6.0f, (float) c.height) };
    for (DotSlider* dot : std::initializer_list<DotSlider*> { &plot.getFrequencyDot(), &plot.getGainDot(), &plot.getQDot() })
    {
        // A dot is as large as the plot itself; its visible place is given by its thumb alone.
        EXPECT_EQ (dot->getBounds(), plot.getLocalBounds());
        const auto thumb = dot->getThumbBounds();
        EXPECT_EQ (thumb.getWidth(), (float) c.thumbWidth);
        EXPECT_EQ (thumb.getHeight(), (float) c.thumbWidth);
        EXPECT_NEAR (thumb.getCentreX(), point.x, 0.01f);
        EXPECT_NEAR (thumb.getCentreY(), point.y, 0.01f);

        // What the dot draws: a disc of the drawn diameter, centred on its thumb.
        const auto blob = measure (dot->createComponentSnapshot (dot->getLocalBounds(), true, 1.0f));
        // Turns the measured area back into a diameter: an area of 314.16 gives sqrt (4 * 314.16 /
        // pi) = 20.
        EXPECT_NEAR (std::sqrt (4.0f * blob.area / juce::MathConstants<float>::pi), c.drawnDiameter, 0.15f);
        EXPECT_NEAR (blob.centre.x, point.x, 0.05f);
        EXPECT_NEAR (blob.centre.y, point.y, 0.05f);
    }
}

// The smallest and largest sizes are there to reach both ends of the drawn diameter, 6 and 20.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          EQPlotGeometryTest,
                          testing::Values (PlotGeometry { 1000, 400, 12, 2, 25, 20.0f },
                                           PlotGeometry { 640, 300, 9, 1, 16, 16.0f },
                                           PlotGeometry { 100, 100, 3, 0, 2, 6.0f },
                                           PlotGeometry { 2000, 800, 24, 4, 50, 20.0f }));

TEST_F (PlotFixture, DrawsTheLabelsAndTheGridWhereTheAxesPutThem)
{
    // Flat curve at 0 dB, dots hidden, so only labels and grid remain away from that row.
    test::setParam (*params.power, 0.0f);
    announce();
    const auto image = test::render (plot);
    // Must match the font the plot uses at this height, 12 pixels, so that the search areas are as
    // wide as the texts.
    const auto font = SharedFonts()->mono.withHeight (12.0f);

    const auto hasLabelPixels = [&] (juce::Rectangle<float> area)
    {
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
                if (isLabelColour (image.getPixelAt (x, y)))
                    return true;
        return false;
    };
    for (const auto level : { -18, -12, -6, 0, 6, 12, 18 })
    {
        const auto text = juce::String (level) + " dB";
        // Level labels start 2 pixels right of the plot's edge and 2 below their line, the label
        // margin at this size.
        EXPECT_TRUE (hasLabelPixels ({ 2.0f, yFor ((float) level, 400.0f) + 2.0f, font.getStringWidthFloat (text), 12.0f })) << text;
    }
    // Frequency labels start 2 pixels right of their own line, at the height of the 18 dB line.
    for (const auto& [hz, text] : { std::pair<float, const char*> { 100.0f, "100 Hz" }, { 1000.0f, "1 kHz" }, { 10000.0f, "10 kHz" } })
        EXPECT_TRUE (hasLabelPixels ({ xFor (hz, 1000.0f) + 2.0f, yFor (18.0f, 400.0f), font.getStringWidthFloat (text), 12.0f })) << text;

    // Near the bottom only vertical grid lines cross: 20, 30, ... 90 Hz, each hundred to 900 Hz,
    // each thousand to 9 kHz, and 10, 20 and 30 kHz.
    std::vector<int> lineColumns;
    // Row 392 is below the lowest level line, -18 dB at row 353, and far from the flat curve.
    for (int x = 0; x < 1000; ++x)
        if (image.getPixelAt (x, 392).getAlpha() > 0)
            lineColumns.push_back (x);
    std::vector<int> expected;
    // The first decade starts at 20 Hz because 10 Hz lies left of the axis, which begins at 18 Hz.
    for (const auto decade : { 10.0f, 100.0f, 1000.0f })
        for (int m = decade == 10.0f ? 2 : 1; m <= 9; ++m)
            expected.push_back (juce::roundToInt (xFor (m * decade, 1000.0f)));
    for (const auto hz : { 10000.0f, 20000.0f, 30000.0f })
        expected.push_back (juce::roundToInt (xFor (hz, 1000.0f)));
    EXPECT_EQ (lineColumns, expected);

    // The 100 Hz, 1 kHz and 10 kHz lines are drawn twice, so they read stronger than their neighbours.
    const auto alphaAt = [&] (float hz) { return image.getPixelAt (juce::roundToInt (xFor (hz, 1000.0f)), 392).getAlpha(); };
    // Twice the frequency, 200 Hz, 2 kHz or 20 kHz, is a line that is drawn once, which makes it a
    // fair neighbour to compare with.
    for (const auto hz : { 100.0f, 1000.0f, 10000.0f })
        EXPECT_GT (alphaAt (hz), alphaAt (2.0f * hz)) << hz;

    // Away from the labels and the vertical lines, a column crosses the horizontal level lines only.
    std::vector<int> lineRows;
    // Column 995 is to the right of the last vertical line, 30 kHz at 991. Rows within 12 pixels
    // of 0 dB are left out because the curve runs there.
    for (int y = 0; y < 400; ++y)
        if (image.getPixelAt (995, y).getAlpha() > 0 && std::abs (y - yFor (0.0f, 400.0f)) > 12.0f)
            lineRows.push_back (y);
    std::vector<int> expectedRows;
    // Falling levels give rising rows, the order in which the scan collects them: 19, 74, 130,
    // 242, 298, 353.
    for (const auto level : { 18, 12, 6, -6, -12, -18 })
        expectedRows.push_back (juce::roundToInt (yFor ((float) level, 400.0f)));
    EXPECT_EQ (lineRows, expectedRows);
}

TEST_F (PlotFixture, CurvePeakOfABellLandsOnThePixelTheAxesGive)
{
    test::setParam (*band().type, 1.0f);
    test::setParam (*band().freq, 1000.0f);
    test::setParam (*band().q, 2.0f);
    test::setParam (*band().gain, 12.0f);
    // Without this the plot would still be drawing the previous band.
    announce();
    // The dots sit on the peak; the curve alone is under test.
    for (DotSlider* dot : std::initializer_list<DotSlider*> { &plot.getFrequencyDot(), &plot.getGainDot(), &plot.getQDot() })
        dot->setVisible (false);
    const auto image = test::render (plot);

    // In each column the line's centre is where the light highlight stroke lies over the opaque line.
    int peakRow = 400, firstColumn = -1, lastColumn = -1;
    for (int x = 0; x < 1000; ++x)
    {
        int centreRow = -1, reddest = -1;
        for (int y = 0; y < 400; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            // Opaque and clearly blue picks the curve out of the grid and labels; the highest red
            // among those pixels marks the highlight in the middle of the stroke.
            if (c.getAlpha() == 255 && c.getBlue() - c.getRed() > 60 && c.getRed() > reddest)
            {
                reddest = c.getRed();
                centreRow = y;
            }
        }
        // A column without a match means the curve has a hole, and its row of -1 would otherwise
        // pass for the highest peak.
        ASSERT_GE (centreRow, 0) << "column " << x;
        // A higher row starts a new span of columns, while an equal one below extends it, so the
        // span ends up covering the flat top of the peak.
        if (centreRow < peakRow)
        {
            peakRow = centreRow;
            firstColumn = lastColumn = x;
        }
        else if (centreRow == peakRow)
        {
            lastColumn = x;
        }
    }

    // +12 dB lies at 8 * 400 / 43 = 74.4, which is row 74.
    EXPECT_NEAR (peakRow, std::floor (yFor (12.0f, 400.0f)), 1.0f);
    // The peak covers several columns in one row, so its middle is compared; the added 0.5 turns a
    // column number into a pixel centre. 1 kHz belongs at 536.9.
    EXPECT_NEAR (0.5f * (firstColumn + lastColumn) + 0.5f, xFor (1000.0f, 1000.0f), 1.5f);
    // And the curve keeps to the 0 dB row far from the bell.
    EXPECT_EQ (image.getPixelAt (5, (int) yFor (0.0f, 400.0f)).getAlpha(), 255);
}

struct ResponseCase
{
    const char* name;
    int type;
    float freq, q, gainDB;
    double rate;
};

// GoogleTest finds this by its parameter type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }

class EQPlotResponseTest : public testing::TestWithParam<ResponseCase>
{
};

// Compares two separate paths from the same settings: the plot's calculated curve, and the output
// of the audio equaliser when fed a single impulse.
TEST_P (EQPlotResponseTest, CurveIsTheAudioBandsMeasuredResponse)
{
    const auto c = GetParam();
    PluginParameterState params;
    auto& band = params.focusBand();
    test::setParam (*band.type, (float) c.type);
    test::setParam (*band.freq, c.freq);
    test::setParam (*band.q, c.q);
    test::setParam (*band.gain, c.gainDB);

    foundation::ParameterListeners listeners { params };
    // The sample rate is handed over as a function, so the plot can ask for it again instead of
    // keeping a fixed number.
    EQPlot plot { listeners, band, *params.power, [rate = c.rate] { return rate; } };
    plot.setSize (1000, 400);
    test::render (plot); // the plot takes the audio's rate when it paints

    Eq eq { false };
    // The type goes through the same choice conversion as the audio code, so a wrong mapping in
    // the plot would show as a different curve.
    eq.setBand ({ c.freq, c.q, c.gainDB, foundation::equaliser::filterTypeFromChoice (c.type) });
    eq.prepare ({ c.rate, 512, 1 });
    // 131072 samples are exactly 256 blocks of 512, so the loop needs no shorter last block. At 96
    // kHz this is 1.37 s, long enough for the narrow 80 Hz bell to ring out.
    constexpr int length = 1 << 17;
    juce::AudioBuffer<float> impulse (1, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    juce::dsp::AudioBlock<float> whole { impulse };
    // Feeds the impulse in blocks of the prepared size; the filter's state has to carry over from
    // one to the next for the tail to be right.
    for (int start = 0; start < length; start += 512)
    {
        auto block = whole.getSubBlock ((size_t) start, 512);
        eq.process (juce::dsp::ProcessContextReplacing<float> { block });
    }

    const auto* h = impulse.getReadPointer (0);
    for (int i = 0; i < 20; ++i)
    {
        // Twenty points spaced evenly in pitch from 20 Hz (i = 0) to 20 kHz (i = 19), which stays
        // below half of the lowest rate, 22.05 kHz.
        const auto f = 20.0 * std::pow (1000.0, i / 19.0);
        std::complex<double> sum;
        // Evaluates the Fourier sum directly at f, so the test frequencies need not fall on the
        // bins of a transform.
        for (int n = 0; n < length; ++n)
            sum += (double) h[n] * std::polar (1.0, -2.0 * pi * f * n / c.rate);
        EXPECT_NEAR (plot.getMagnitudeDecibels (f), 20.0 * std::log10 (std::abs (sum)), 0.1) << f << " Hz";
    }
}

// The 44.1 kHz cases put bands close to half the sample rate, where a digital filter departs most
// from its analogue model and a curve drawn without regard to the rate would miss.
INSTANTIATE_TEST_SUITE_P (Bands,
                          EQPlotResponseTest,
                          testing::Values (ResponseCase { "Bell1kPlus12", 1, 1000.0f, 0.71f, 12.0f, 48000.0 },
                                           ResponseCase { "LowShelf150Resonant", 0, 150.0f, 2.0f, 9.0f, 48000.0 },
                                           ResponseCase { "HighShelf6k", 2, 6000.0f, 0.71f, 6.0f, 48000.0 },
                                           ResponseCase { "Bell12kAt44k", 1, 12000.0f, 4.0f, 12.0f, 44100.0 },
                                           ResponseCase { "HighShelf18kResonantAt44k", 2, 18000.0f, 3.0f, 12.0f, 44100.0 },
                                           ResponseCase { "Bell80At96k", 1, 80.0f, 8.0f, 12.0f, 96000.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PlotFixture, AllThreeDotsFollowTheBandAndAChangeShowsTheRing)
{
    // The ring starts hidden; it takes a change of the band to bring it up.
    EXPECT_FALSE (plot.getSliderGroup().isHighlighted());
    test::setParam (*band().freq, 3000.0f);
    test::setParam (*band().gain, 6.0f);
    announce();

    for (DotSlider* dot : std::initializer_list<DotSlider*> { &plot.getFrequencyDot(), &plot.getGainDot(), &plot.getQDot() })
    {
        EXPECT_TRUE (dot->isVisible());
        EXPECT_NEAR (dot->getThumbBounds().getCentreX(), bandPoint().x, 0.01f);
        EXPECT_NEAR (dot->getThumbBounds().getCentreY(), bandPoint().y, 0.01f);
        EXPECT_EQ (dot->findColour (juce::Slider::thumbColourId), juce::Colour (0xff5e17eb));
    }

    // The ring: one pixel wide, the dot's 20 pixels plus 6, around the band's point.
    auto& group = plot.getSliderGroup();
    EXPECT_TRUE (group.isHighlighted());
    EXPECT_EQ (group.getRingBounds(), juce::Rectangle<float> (26.0f, 26.0f).withCentre (bandPoint()));
    const auto ring = measure (group.createComponentSnapshot (group.getLocalBounds(), true, 1.0f));
    // A one-pixel line has about the area of its length: pi * 26 = 81.7.
    EXPECT_NEAR (ring.area, juce::MathConstants<float>::pi * 26.0f, 3.0f);
    EXPECT_NEAR (ring.centre.x, bandPoint().x, 0.1f);
    EXPECT_NEAR (ring.centre.y, bandPoint().y, 0.1f);

    // A click on the empty plot hides it again.
    plot.mouseDown (test::mouseEvent (plot, { 50.0f, 350.0f }, juce::ModifierKeys::leftButtonModifier, { 50.0f, 350.0f }, false));
    EXPECT_FALSE (group.isHighlighted());
    EXPECT_EQ (measure (group.createComponentSnapshot (group.getLocalBounds(), true, 1.0f)).area, 0.0f);

    // Q moves none of the dots, yet its change has to show the ring as well.
    test::setParam (*band().q, 4.0f);
    announce();
    EXPECT_TRUE (group.isHighlighted());
}

TEST_F (PlotFixture, ABandSwitchedOffShowsNoDotsAndNoRingAndTakesNoClicks)
{
    test::setParam (*band().gain, 6.0f);
    announce();
    const auto point = bandPoint().roundToInt();
    // Proves that the point was live beforehand, so the miss below is due to the switch.
    ASSERT_TRUE (plot.getSliderGroup().hitTest (point.x, point.y));

    test::setParam (*params.power, 0.0f);
    announce();
    for (DotSlider* dot : std::initializer_list<DotSlider*> { &plot.getFrequencyDot(), &plot.getGainDot(), &plot.getQDot() })
        EXPECT_FALSE (dot->isVisible());
    EXPECT_FALSE (plot.getSliderGroup().isHighlighted());
    EXPECT_FALSE (plot.getSliderGroup().hitTest (point.x, point.y));
    // The curve of a band that is off is the flat 0 dB line.
    EXPECT_EQ (plot.getMagnitudeDecibels (1000.0), 0.0);

    // A change made elsewhere while off does not bring the ring back without its dot.
    test::setParam (*band().freq, 500.0f);
    announce();
    auto& group = plot.getSliderGroup();
    // Looks at drawn pixels and not at isHighlighted(), since what matters while the band is off
    // is that nothing appears.
    EXPECT_EQ (measure (group.createComponentSnapshot (group.getLocalBounds(), true, 1.0f)).area, 0.0f);

    test::setParam (*params.power, 1.0f);
    announce();
    for (DotSlider* dot : std::initializer_list<DotSlider*> { &plot.getFrequencyDot(), &plot.getGainDot(), &plot.getQDot() })
        EXPECT_TRUE (dot->isVisible());
    // Switching the band on again brings the ring back together with the dots.
    EXPECT_TRUE (group.isHighlighted());
}

TEST_F (PlotFixture, APlainDragMovesFrequencyAndGainTogetherAlongTheirAxes)
{
    auto& group = plot.getSliderGroup();
    // The target is x = 683.7, y = 130.2. Both dots receive the same movement and each uses its
    // own axis of it.
    test::drag (group, bandPoint(), { xFor (3000.0f, 1000.0f), yFor (6.0f, 400.0f) });
    EXPECT_NEAR (band().freq->get(), 3000.0f, 3000.0f * 1.0e-4f);
    EXPECT_NEAR (band().gain->get(), 6.0f, 1.0e-3f);
    // Q stays at its default, so a drag without keys has left the Q dot out.
    EXPECT_NEAR (band().q->get(), 0.71f, 1.0e-6f);
}

TEST_F (PlotFixture, ADragPastTheParametersRangeStopsAtItsOwnLimits)
{
    // The plot's corner asks for 18 Hz and -23 dB; the parameters end at 20 Hz and 0 dB.
    test::setParam (*band().gain, 6.0f);
    test::drag (plot.getSliderGroup(), bandPoint(), { 0.0f, 400.0f });
    // Exact equality, because a value beyond the range must land on the limit itself.
    EXPECT_EQ (band().freq->get(), 20.0f);
    EXPECT_EQ (band().gain->get(), 0.0f);

    // And 32 kHz, +20 dB at the other corner: 20 kHz and +12 dB.
    test::drag (plot.getSliderGroup(), bandPoint(), { 1000.0f, 0.0f });
    // This drag began at the band's new place, 20 Hz and 0 dB, since bandPoint() reads the
    // parameters when it is called.
    EXPECT_EQ (band().freq->get(), 20000.0f);
    EXPECT_EQ (band().gain->get(), 12.0f);
}

TEST_F (PlotFixture, ACommandDragChangesOnlyQ)
{
    const auto start = bandPoint();
    // The 40 pixels sideways would change the frequency if its dot took part in the drag.
    const juce::Point<float> end { start.x + 40.0f, 100.0f };
    test::drag (plot.getSliderGroup(), start, end, juce::ModifierKeys::commandModifier);

    // The Q dot maps its height through qRange: 0.5 at the bottom, 20 at the top.
    const auto expectedQ = qRange.convertFrom0to1 (1.0f - end.y / 400.0f);
    EXPECT_NEAR (band().q->get(), expectedQ, expectedQ * 1.0e-4f);
    EXPECT_NEAR (band().freq->get(), 1000.0f, 1.0e-3f);
    EXPECT_EQ (band().gain->get(), 0.0f);
}

// Scrolls over the band and measures the result as travel along qRange, because equal wheel steps
// are equal travel and not equal amounts of Q.
TEST_F (PlotFixture, TheWheelOverTheBandChangesOnlyQInSmallStepsShiftFiner)
{
    constexpr float notch = 50.0f / 256.0f;
    struct Case
    {
        float deltaY;
        juce::ModifierKeys keys;
        double qTravelChange;
    };
    test::setParam (*band().gain, 6.0f);
    auto& group = plot.getSliderGroup();
    // Travel changes by a tenth of deltaY, 0.0195 for one notch, and by a hundredth with shift,
    // 0.00195.
    for (const auto& c : { Case { notch, {}, 0.1 * notch }, Case { -notch, {}, -0.1 * notch },
                           Case { notch, juce::ModifierKeys::shiftModifier, 0.01 * notch } })
    {
        SCOPED_TRACE (c.keys.getRawFlags());
        const auto point = bandPoint();
        ASSERT_TRUE (group.hitTest ((int) point.x, (int) point.y));
        // Read afresh for each case, as the changes of the earlier ones stay in place.
        const auto before = qRange.convertTo0to1 (band().q->get());
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        group.mouseWheelMove (test::mouseEvent (group, point, c.keys, point, false), wheel);

        EXPECT_NEAR (qRange.convertTo0to1 (band().q->get()) - before, c.qTravelChange, 1.0e-5);
        EXPECT_NEAR (band().freq->get(), 1000.0f, 1.0e-3f);
        EXPECT_EQ (band().gain->get(), 6.0f);
        // The band's point may not move, or the next notch would be aimed at a different spot.
        EXPECT_EQ (bandPoint(), point);
    }
}

TEST_F (PlotFixture, DotsWithTheDefaultPredicateIgnoreModifiedDrags)
{
    test::setParam (*band().gain, 6.0f);
    const auto start = bandPoint();
    // The start point holds for all four drags because none of them moves the band. Q is not
    // checked: with command held, it is the dot that does follow.
    for (const auto keys : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier, juce::ModifierKeys::ctrlModifier,
                             juce::ModifierKeys::commandModifier })
    {
        SCOPED_TRACE (keys);
        test::drag (plot.getSliderGroup(), start, { 100.0f, 300.0f }, keys);
        EXPECT_NEAR (band().freq->get(), 1000.0f, 1.0e-3f);
        EXPECT_EQ (band().gain->get(), 6.0f);
    }
}

TEST_F (PlotFixture, ARightClickOnADotWithoutAHostMenuDoesNothing)
{
    test::setParam (*band().gain, 6.0f);
    const auto start = bandPoint();
    // The right button reaches the dots through the group here, and directly in the loop below, so
    // both ways in are covered.
    test::drag (plot.getSliderGroup(), start, { 100.0f, 300.0f }, {}, juce::ModifierKeys::rightButtonModifier);
    for (DotSlider* dot : std::initializer_list<DotSlider*> { &plot.getFrequencyDot(), &plot.getGainDot(), &plot.getQDot() })
    {
        dot->mouseDown (test::mouseEvent (*dot, start, juce::ModifierKeys::rightButtonModifier, start, false));
        dot->mouseUp (test::mouseEvent (*dot, start, juce::ModifierKeys::rightButtonModifier, start, false));
    }
    EXPECT_NEAR (band().freq->get(), 1000.0f, 1.0e-3f);
    EXPECT_EQ (band().gain->get(), 6.0f);
    EXPECT_NEAR (band().q->get(), 0.71f, 1.0e-6f);
}

TEST_F (PlotFixture, AltWithCommandMakesQFollowMouseMovementInsteadOfPosition)
{
    const auto start = bandPoint();
    const auto keys = juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier);
    auto& group = plot.getSliderGroup();
    // A real press also carries the button, so it is added to the two keys for the events sent by
    // hand.
    const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);

    // Pressing does not jump Q to the mouse's height; moving up raises it a step at a time.
    group.mouseDown (test::mouseEvent (group, start, held, start, false));
    EXPECT_NEAR (band().q->get(), 0.71f, 1.0e-6f);
    group.mouseDrag (test::mouseEvent (group, start.translated (0.0f, -5.0f), held, start, true));
    const auto afterOneStep = band().q->get();
    EXPECT_GT (afterOneStep, 0.71f);
    // The upper bound is the Q that this height would give by position, about 0.875. A value
    // between 0.71 and that shows a relative step and not a jump.
    EXPECT_LT (afterOneStep, qRange.convertFrom0to1 (1.0f - (start.y - 5.0f) / 400.0f));
    group.mouseUp (test::mouseEvent (group, start.translated (0.0f, -5.0f), held, start, true));
    EXPECT_NEAR (band().freq->get(), 1000.0f, 1.0e-3f);
}

TEST (EQPlotQRange, RunsFromHalfToTwentyWithOneOverRootTwoAtMidTravel)
{
    EXPECT_EQ (qRange.start, 0.5f);
    EXPECT_EQ (qRange.end, 20.0f);
    // The skew follows from the wanted middle: ln (0.5) / ln ((0.7071 - 0.5) / 19.5) = 0.1525.
    EXPECT_NEAR (qRange.skew, 0.1525098f, 1.0e-6f);
    EXPECT_NEAR (qRange.convertFrom0to1 (0.5f), 0.70710677f, 1.0e-6f);
}

TEST (EQPlotHelpers, FilterTypesFollowTheBandTypeChoice)
{
    using foundation::equaliser::FilterType;
    EXPECT_EQ (helpers::getFilterType (0), FilterType::lowShelf);
    EXPECT_EQ (helpers::getFilterType (1), FilterType::bell);
    EXPECT_EQ (helpers::getFilterType (2), FilterType::highShelf);
    // Choices outside 0 to 2 fall back to the low shelf, on both sides of the range.
    EXPECT_EQ (helpers::getFilterType (3), FilterType::lowShelf);
    EXPECT_EQ (helpers::getFilterType (-1), FilterType::lowShelf);
}

} // namespace brantel::eq
