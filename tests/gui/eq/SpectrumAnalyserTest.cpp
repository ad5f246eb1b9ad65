#include "gui/eq/SpectrumAnalyser.h"

#include "ProcessorEQEditor.h"
#include "TestUtils.h"
#include "gui/GuiTestUtils.h"
#include "gui/lnf/Colours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantel
{
namespace
{
    using Task = SpectrumAnalyser::Task;

    constexpr double rate = 48000.0;
    constexpr int width = 1000, height = 400;

    float xFor (float hz) { return width * std::log (hz / 18.0f) / std::log (32000.0f / 18.0f); }

    /** Frames of the task from the latest samples, as the background thread would compute them. */
    void runFrames (Task& task, const juce::AudioBuffer<float>& audio, int frames = 120)
    {
        const auto n = task.getFFTSize();
        juce::AudioBuffer<float> latest (audio.getNumChannels(), n);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            latest.copyFrom (ch, 0, audio, ch, audio.getNumSamples() - n, n);
        for (int i = 0; i < frames; ++i)
            task.runTask (latest);
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    /** The output's radial gradient for a saturator, written out: centre, edge and colour stops. */
    juce::Colour radialColour (int saturator, const SpectrumAnalyser& analyser, juce::Point<float> at)
    {
        const juce::Point<float> centre { std::floor (width / 2.0f), (analyser.getOutputTopY() + height) / 2.0f };
        const auto radius = centre.getDistanceFrom ({ (float) width, analyser.getMeanTopY() });
        const auto p = juce::jmin (1.0, (double) (at.getDistanceFrom (centre) / radius));

        std::vector<std::pair<double, juce::Colour>> stops;
        if (saturator == 1)
            stops = { { 0.0, colours::gradYellow }, { 0.5, colours::gradOrange }, { 1.0, colours::gradPink } };
        else if (saturator == 2)
            stops = { { 0.0, colours::gradGreen }, { 0.5, colours::gradBlue }, { 1.0, colours::gradPurple } };
        else
            stops = { { 0.0, colours::gradYellow }, { 0.2, colours::gradOrange }, { 0.4, colours::gradPink },
                      { 0.6, colours::gradPurple }, { 0.8, colours::gradBlue }, { 1.0, colours::gradGreen } };

        for (size_t i = 1; i < stops.size(); ++i)
            if (p <= stops[i].first)
                return stops[i - 1].second.interpolatedWith (stops[i].second,
                                                               (float) ((p - stops[i - 1].first) / (stops[i].first - stops[i - 1].first)));
        return stops.back().second;
    }

    /** The topmost row of each column drawn over the background, or height when the column is empty. */
    std::vector<int> topRows (const juce::Image& image, const juce::Image& background)
    {
        std::vector<int> tops ((size_t) image.getWidth(), image.getHeight());
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight() - 1; ++y)
                if (image.getPixelAt (x, y) != background.getPixelAt (x, y))
                {
                    tops[(size_t) x] = y;
                    break;
                }
        return tops;
    }

    /** The analyser's scene composed whole, as a fresh display would show it. */
    juce::Image composeWhole (const SpectrumAnalyser& analyser)
    {
        SpectrumLayer layer;
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        layer.draw (g, { width, height }, analyser.getScene());
        return image;
    }

    juce::FillType black() { return juce::Colours::black; }

    struct SpectrumDisplayFixture : testing::Test
    {
        PluginProcessor processor;

        SpectrumDisplayFixture() { processor.prepareToPlay (rate, 512); }

        /** Everything the real editor's analyser draws, with frames computed here rather than on the background thread. */
        struct Shown
        {
            test::ProcessorEQEditor editor;
            /** What the display shows before any frame: its background, and the shadow along the bottom. */
            juce::Image background;

            Shown (PluginProcessor& p) : editor (p)
            {
                editor.setSize (width, height);
                editor.setVisible (true);
                for (auto* task : { &p.getInputSpectrum(), &p.getOutputSpectrum() })
                    task->setShouldBeRunning (false);
                background = test::render (editor.getSpectrumAnalyser());
            }
        };

        /** Sends audio through the processor block by block; returns input and output. */
        std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> play (const juce::AudioBuffer<float>& input)
        {
            auto output = test::processInBlocks (processor, input, 512);
            return { input, output };
        }
    };
} // namespace

TEST_F (SpectrumDisplayFixture, SilenceSettlesBothSpectraBelowTheBottomEdge)
{
    Shown shown { processor };
    auto& analyser = shown.editor.getSpectrumAnalyser();
    // A new buffer holds whatever the heap last had there: silence must be written.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto [input, output] = play (silence);
    // Display levels start at 0 dB after prepare; silence pulls them down to -25 dB.
    runFrames (processor.getInputSpectrum(), input);
    runFrames (processor.getOutputSpectrum(), output);
    analyser.timerCallback();

    EXPECT_FALSE (analyser.getInputPath().isEmpty());
    EXPECT_GE (analyser.getInputPath().getBounds().getY(), (float) height);
    EXPECT_GE (analyser.getOutputPath().getBounds().getY(), (float) height);
    EXPECT_EQ (analyser.getInputTopY(), (float) height);
    EXPECT_EQ (analyser.getOutputTopY(), (float) height);

    // Only the background shows, and the shadow line along the bottom edge.
    const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (y == height - 1)
                ASSERT_EQ (c, colours::bgShadow) << x;
            else
                ASSERT_EQ (c, shown.background.getPixelAt (x, y)) << x << ", " << y;
        }
    EXPECT_NE (shown.background.getPixelAt (0, 0), shown.background.getPixelAt (width - 1, height / 2));
}

namespace
{
    /** Stands in for a window: records what its component's children ask to have repainted. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        juce::RectangleList<int> asked;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            asked.add ({ 0, 0, width, height });
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            asked.add (area);
            return false;
        }
        void releaseResources() override {}

        juce::Rectangle<int> takeAsked()
        {
            const auto bounds = asked.getBounds();
            asked.clear();
            return bounds;
        }
    };
} // namespace

TEST_F (SpectrumDisplayFixture, PaintsOnlyWhenTheLevelsOrTheColoursChange)
{
    Shown shown { processor };
    auto& analyser = shown.editor.getSpectrumAnalyser();
    auto* recorder = new RepaintRecorder();
    shown.editor.setCachedComponentImage (recorder);

    const auto noise = test::makeNoise (2, 48000, 0.3f);
    runFrames (processor.getInputSpectrum(), noise);
    runFrames (processor.getOutputSpectrum(), noise);
    analyser.timerCallback();
    EXPECT_GT (recorder->takeAsked().getHeight(), height / 2);

    // No new frames: the display holds still.
    analyser.timerCallback();
    EXPECT_TRUE (recorder->takeAsked().isEmpty());

    // Another saturator colours the output differently although its levels held.
    test::setParam (*processor.getParams().harmonicOnOff, 1.0f);
    test::setParam (*processor.getParams().saturationType, 2.0f);
    analyser.timerCallback();
    EXPECT_FALSE (recorder->takeAsked().isEmpty());
    analyser.timerCallback();
    EXPECT_TRUE (recorder->takeAsked().isEmpty());

    // Silence: frames keep coming while the shapes sink below the bottom edge, and once they
    // are there, nothing is painted.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    auto ticksUntilStill = 0;
    for (; ticksUntilStill < 200; ++ticksUntilStill)
    {
        runFrames (processor.getInputSpectrum(), silence, 3);
        runFrames (processor.getOutputSpectrum(), silence, 3);
        analyser.timerCallback();
        if (recorder->takeAsked().isEmpty())
            break;
    }
    EXPECT_LT (ticksUntilStill, 200);
    for (int tick = 0; tick < 20; ++tick)
    {
        runFrames (processor.getInputSpectrum(), silence, 3);
        runFrames (processor.getOutputSpectrum(), silence, 3);
        analyser.timerCallback();
        ASSERT_TRUE (recorder->takeAsked().isEmpty()) << tick;
    }
    EXPECT_GE (analyser.getInputPath().getBounds().getY(), (float) height);

    // A new size lays the shapes out again at the next tick, levels unchanged.
    shown.editor.setSize (width / 2, height);
    recorder->takeAsked();
    analyser.timerCallback();
    EXPECT_LE (analyser.getInputPath().getBounds().getRight(), width / 2.0f);
    shown.editor.setCachedComponentImage (nullptr);
}

TEST_F (SpectrumDisplayFixture, AFrameRepaintsEveryPixelThatChangedAndLittleElse)
{
    auto& params = processor.getParams();
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.saturationType, 1.0f);
    test::setParam (*params.warmthSaturator, 12.0f);

    Shown shown { processor };
    auto& analyser = shown.editor.getSpectrumAnalyser();
    auto* recorder = new RepaintRecorder();
    shown.editor.setCachedComponentImage (recorder);

    // A steady sine over noise: frame to frame the edges wobble while the shapes stay put.
    const auto playFrames = [&] (int seed, int frames)
    {
        auto signal = test::makeNoise (2, 48000, 0.1f, seed);
        signal.addFrom (0, 0, test::makeSine (1, 48000, rate, 440.0, 0.5f), 0, 0, 48000);
        signal.addFrom (1, 0, test::makeSine (1, 48000, rate, 440.0, 0.5f), 0, 0, 48000);
        const auto [input, output] = play (signal);
        runFrames (processor.getInputSpectrum(), input, frames);
        runFrames (processor.getOutputSpectrum(), output, frames);
    };
    playFrames (1, 120);
    analyser.timerCallback();
    recorder->takeAsked();
    test::render (analyser);
    auto before = composeWhole (analyser);

    auto partialFrames = 0;
    for (int seed = 2; seed < 10; ++seed)
    {
        SCOPED_TRACE (seed);
        playFrames (seed, 3);
        analyser.timerCallback();
        const auto asked = recorder->asked;
        recorder->takeAsked();
        // What the display shows, composed again only where it was asked to repaint, is what
        // a display composing everything would show.
        const auto shownNow = test::render (analyser);
        const auto after = composeWhole (analyser);

        int changedOutside = 0, changed = 0, composedWrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    changedOutside += asked.containsPoint ({ x, y }) ? 0 : 1;
                }
                composedWrong += shownNow.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_EQ (changedOutside, 0);
        EXPECT_GT (changed, 0);
        EXPECT_EQ (composedWrong, 0);

        juce::int64 askedArea = 0;
        for (const auto& r : asked)
            askedArea += (juce::int64) r.getIntersection ({ width, height }).getWidth() * r.getIntersection ({ width, height }).getHeight();
        partialFrames += askedArea < width * height / 3 ? 1 : 0;
        before = after;
    }
    // Most frames repaint a band around the edges, not the whole display.
    EXPECT_GE (partialFrames, 5);
    shown.editor.setCachedComponentImage (nullptr);
}

TEST_F (SpectrumDisplayFixture, ASineThroughWarmthShowsItsHarmonicsInTheOutputFillInWarmthColours)
{
    auto& params = processor.getParams();
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.saturationType, 1.0f);
    test::setParam (*params.warmthSaturator, 18.0f);
    test::setParam (*params.dryWet, 1.0f);

    Shown shown { processor };
    auto& analyser = shown.editor.getSpectrumAnalyser();
    const auto [input, output] = play (test::makeSine (2, 48000, rate, 1000.0, 0.5f));
    runFrames (processor.getInputSpectrum(), input);
    runFrames (processor.getOutputSpectrum(), output);
    analyser.timerCallback();

    const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    const auto tops = topRows (image, shown.background);

    // The input, a pure sine, peaks at 1 kHz; the output also at each odd harmonic, at its x,
    // each a clear peak over the valleys between.
    for (const auto harmonic : { 1, 3, 5, 7 })
    {
        SCOPED_TRACE (harmonic);
        const auto hz = 1000.0f * (float) harmonic;
        const auto from = (size_t) xFor (hz / 1.12f), to = (size_t) xFor (hz * 1.12f);
        const auto peak = (size_t) (std::min_element (tops.begin() + (long) from, tops.begin() + (long) to) - tops.begin());
        EXPECT_NEAR ((float) peak, xFor (hz), 3.0f);
        const auto valley = tops[(size_t) xFor (hz * 1.3f)];
        EXPECT_GT (valley - tops[peak], 40);

        if (harmonic == 1)
            continue;
        // Inside the harmonic's narrow peak, where the input's shape is far below, the output's
        // fill shows, opaque, in Warmth's gradient.
        const juce::Point<int> at { (int) peak, (tops[peak] + height) / 2 };
        const auto expected = radialColour (1, analyser, at.toFloat() + juce::Point<float> (0.5f, 0.5f));
        EXPECT_TRUE (near (image.getPixelAt (at.x, at.y), expected, 8))
            << image.getPixelAt (at.x, at.y).toString() << " vs " << expected.toString();
    }
}

TEST_F (SpectrumDisplayFixture, LooksLikeBothShapesFilledWholeOverTheBackground)
{
    auto& params = processor.getParams();
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.saturationType, 3.0f);
    test::setParam (*params.gritSaturator, 12.0f);

    Shown shown { processor };
    auto& analyser = shown.editor.getSpectrumAnalyser();
    auto signal = test::makeNoise (2, 48000, 0.2f);
    signal.addFrom (0, 0, test::makeSine (1, 48000, rate, 440.0, 0.5f), 0, 0, 48000);
    const auto [input, output] = play (signal);
    runFrames (processor.getInputSpectrum(), input);
    runFrames (processor.getOutputSpectrum(), output);
    analyser.timerCallback();
    const auto drawn = test::render (analyser);

    // The whole of both shapes over the background, output first, input over it, each
    // followed by the shadow line.
    auto expected = shown.background.createCopy();
    {
        juce::Graphics g (expected);
        const auto& out = analyser.getOutputPath();
        const auto& in = analyser.getInputPath();
        g.setFillType (analyser.getFill (out, { true, colours::brPurple, colours::brPurple, true }));
        g.fillPath (out);
        g.setColour (colours::bgShadow);
        g.fillRect (0, height - 1, width, 1);
        g.setGradientFill (juce::ColourGradient::vertical (colours::preEQfill, 1.5f * in.getBounds().getY(), colours::bgDark, (float) height));
        g.fillPath (in);
        g.setColour (colours::bgShadow);
        g.fillRect (0, height - 1, width, 1);
    }

    // Along the edges the coverage is sampled rather than integrated, a few per cent apart from
    // the renderer's; elsewhere the colours are the same.
    int apart = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            EXPECT_TRUE (near (drawn.getPixelAt (x, y), expected.getPixelAt (x, y), 24)) << x << ", " << y;
            apart += near (drawn.getPixelAt (x, y), expected.getPixelAt (x, y), 2) ? 0 : 1;
        }
    EXPECT_LT (apart, width * 2);
    // Not a vacuous comparison: both shapes are there, and the output shows above the input.
    EXPECT_LT (analyser.getOutputTopY(), analyser.getInputTopY());
}

struct FillCase
{
    const char* name;
    bool harmonicsOn;
    int saturator;
};

void PrintTo (const FillCase& c, std::ostream* os) { *os << c.name; }

class SpectrumAnalyserFillTest : public testing::TestWithParam<FillCase>
{
};

TEST_P (SpectrumAnalyserFillTest, OutputFillFollowsTheSaturator)
{
    const auto c = GetParam();
    PluginParameterState params;
    test::setParam (*params.harmonicOnOff, c.harmonicsOn ? 1.0f : 0.0f);
    test::setParam (*params.saturationType, (float) c.saturator);

    foundation::SpectrumPlotBase plot { eq::EQPlot::plotRange };
    plot.setSize (width, height);
    Task output;
    output.prepare (rate, 512, 2);
    runFrames (output, test::makeNoise (2, output.getFFTSize(), 0.5f));

    // The output alone, on its own plot, so every pixel under its shape is its fill over black.
    SpectrumAnalyser analyser { plot, nullptr, &output, { *params.harmonicOnOff, *params.saturationType }, black };
    analyser.setSize (width, height);
    analyser.timerCallback();
    const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    const auto top = analyser.getOutputPath().getBounds().getY();
    ASSERT_LT (top, height / 2.0f);

    for (const auto& at : { juce::Point<int> { 100, height - 30 }, juce::Point<int> { 500, height - 100 }, juce::Point<int> { 900, height - 60 }, juce::Point<int> { 700, height - 2 } })
    {
        const auto centre = at.toFloat() + juce::Point<float> (0.5f, 0.5f);
        juce::Colour expected;
        if (c.harmonicsOn && c.saturator >= 1)
        {
            expected = radialColour (c.saturator, analyser, centre);
        }
        else
        {
            // Purple fading to half opacity from the shape's top to the bottom edge.
            const auto p = (centre.y - top) / (height - top);
            expected = juce::Colours::black.overlaidWith (colours::brPurple.interpolatedWith (colours::brPurple.withAlpha ((juce::uint8) 0x80), p));
        }
        EXPECT_TRUE (near (image.getPixelAt (at.x, at.y), expected, 6))
            << at.toString() << ": " << image.getPixelAt (at.x, at.y).toString() << " vs " << expected.toString();
    }
    EXPECT_EQ (image.getPixelAt (300, height - 1), colours::bgShadow);
}

INSTANTIATE_TEST_SUITE_P (Saturators,
                          SpectrumAnalyserFillTest,
                          testing::Values (FillCase { "SaturatorsOff", false, 1 },
                                           FillCase { "OnWithNoneChosen", true, 0 },
                                           FillCase { "Warmth", true, 1 },
                                           FillCase { "Crunch", true, 2 },
                                           FillCase { "Grit", true, 3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumAnalyser, DrawsTheInputOverTheOutputAndOnlyWhereBinsLieInTheRange)
{
    PluginParameterState params;
    foundation::SpectrumPlotBase plot { eq::EQPlot::plotRange };
    plot.setSize (width, height);
    Task input, output;
    for (auto* task : { &input, &output })
        task->prepare (rate, 512, 2);
    const auto noise = test::makeNoise (2, input.getFFTSize(), 0.5f);
    runFrames (input, noise);
    runFrames (output, noise);

    SpectrumAnalyser analyser { plot, &input, &output, { *params.harmonicOnOff, *params.saturationType }, black };
    analyser.setSize (width, height);
    analyser.timerCallback();
    // The same audio gives the same shape; the input's opaque fill hides the output's.
    EXPECT_EQ (analyser.getInputPath().getBounds(), analyser.getOutputPath().getBounds());
    const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    const auto top = analyser.getInputPath().getBounds().getY();
    const auto inputColour = colours::preEQfill.interpolatedWith (colours::bgDark, (height - 50.5f - 1.5f * top) / (height - 1.5f * top));
    EXPECT_TRUE (near (image.getPixelAt (500, height - 51), inputColour, 4)) << image.getPixelAt (500, height - 51).toString();

    // Every point of the shape (the bottom corners aside) is a bin between 9 Hz and 32320 Hz.
    juce::Path::Iterator it (analyser.getInputPath());
    while (it.next())
        if (it.elementType != juce::Path::Iterator::closePath && it.y1 < height)
            EXPECT_LE (it.x1, xFor (32320.0f) + 0.01f);
}

TEST_F (SpectrumDisplayFixture, TasksRunAndTheTimerTicksOnlyWhileTheDisplayIsVisible)
{
    test::ProcessorEQEditor editor { processor };
    editor.setSize (width, height);
    auto& analyser = editor.getSpectrumAnalyser();
    auto& in = processor.getInputSpectrum();
    auto& out = processor.getOutputSpectrum();

    ASSERT_TRUE (analyser.isVisible());
    EXPECT_TRUE (in.getShouldBeRunning());
    EXPECT_TRUE (out.getShouldBeRunning());

    // The timer rebuilds the shapes from the frames the background thread computes.
    test::processInBlocks (processor, test::makeNoise (2, 48000), 512);
    EXPECT_TRUE (test::pumpUntil ([&] { return ! analyser.getOutputPath().isEmpty() && analyser.getOutputTopY() < height / 2.0f; }, 5000));

    analyser.setVisible (false);
    EXPECT_FALSE (in.getShouldBeRunning());
    EXPECT_FALSE (out.getShouldBeRunning());
    const auto frozen = analyser.getOutputPath();
    // Louder noise than before, which would move the shape if anything still ran.
    test::processInBlocks (processor, test::makeNoise (2, 48000, 0.9f, 2), 512);
    test::pumpMessages (100);
    EXPECT_EQ (analyser.getOutputPath(), frozen);

    analyser.setVisible (true);
    EXPECT_TRUE (in.getShouldBeRunning());
    EXPECT_TRUE (out.getShouldBeRunning());
}

} // namespace brantel
