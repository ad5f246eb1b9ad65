#include "DesktopSession.h"
#include "EditorInWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantel
{
namespace
{
    // At 1500 x 780 the EQ editor lies under the 50-pixel toolbar, 1500 x 505.
    constexpr int eqWidth = 1500, eqHeight = 505;

    /** Where the EQ editor is in the screenshot. */
    struct EqRegion
    {
        int left = 0, top = 0;

        float xFor (float hz) const { return (float) left + eqWidth * std::log (hz / 18.0f) / std::log (32000.0f / 18.0f); }
        float yFor (float dB) const { return (float) top + (20.0f - dB) * eqHeight / 43.0f; }
    };

    bool isCurvePurple (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() < 130 && c.getRed() < 190; }
    bool isWarmthColour (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 40 && c.getBlue() < 170; }
    // The input's fill runs from 323036 to 19181B, lighter than the background anywhere below the toolbar's row.
    bool isInputGrey (juce::Colour c)
    {
        return std::abs (c.getRed() - c.getGreen()) <= 4 && std::abs (c.getBlue() - c.getGreen()) <= 8 && c.getGreen() >= 0x27 && c.getGreen() <= 0x31;
    }

    struct Counts
    {
        int curve = 0, output = 0, input = 0;
    };

    Counts countInEqRegion (const juce::Image& shot, EqRegion eq)
    {
        Counts counts;
        for (int y = eq.top + 40; y < eq.top + eqHeight - 1; ++y)
            for (int x = eq.left + 60; x < eq.left + eqWidth - 60; ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                counts.curve += isCurvePurple (c) ? 1 : 0;
                counts.output += isWarmthColour (c) ? 1 : 0;
                counts.input += isInputGrey (c) ? 1 : 0;
            }
        return counts;
    }
} // namespace

TEST (EQEditorOnScreen, ShowsTheCurveTheDotAndBothSpectraWithSoundPlaying)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    test::DesktopSession desktop (tempHome.getFile());
    ASSERT_TRUE (desktop.isRunning());

    // A 440 Hz sine over noise through Warmth, the output turned down to about the input's level
    // so that both spectra show, and a bell at 2.5 kHz.
    ASSERT_TRUE (desktop.startApp (CINDERHOLD_EDITOR_HARNESS_PATH,
                                   "--size 1500x780 --sine 440 --sine-level -6 --noise-level -26"
                                   " --set harmonic_onOff=on --set saturation_type=Warmth --set warmth_saturator=18"
                                   " --set output_gain=-4 --set dsp_band_0eq_band_freq=2500 --set dsp_band_0eq_band_q=1.2"
                                   " --set dsp_band_0eq_band_gain=9"));
    const auto window = desktop.waitForWindow ("Cinderhold Editor Harness");
    ASSERT_TRUE (window.isNotEmpty());

    // The spectra rise as frames come in; wait until both are there.
    juce::Image shot;
    const auto editor = test::waitForEditor (desktop, window, shot);
    ASSERT_GT (editor.bottom, 0);
    ASSERT_EQ (editor.width(), 1500);
    const EqRegion eq { editor.left, editor.bottom - 780 + 50 };

    Counts counts;
    const auto shown = test::DesktopSession::waitUntil ([&]
                                                        {
                                                            shot = desktop.screenshot (window);
                                                            counts = shot.isValid() ? countInEqRegion (shot, eq) : Counts {};
                                                            return counts.output > 2000 && counts.input > 2000;
                                                        },
                                                        20000);
    // Kept beside the test program, for the README.
    const auto png = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("eq-spectrum.png");
    if (shot.isValid())
        desktop.saveScreenshot (window, png);
    ASSERT_TRUE (shown) << "curve " << counts.curve << ", output " << counts.output << ", input " << counts.input << "; see " << png.getFullPathName();
    RecordProperty ("screenshot", png.getFullPathName().toStdString());

    // The curve: flat at 0 dB far from the bell, raised by 9 dB at 2.5 kHz where the dot sits.
    EXPECT_GT (counts.curve, 1500);
    const auto curveNear = [&] (int x, float y)
    {
        for (auto row = (int) y - 2; row <= (int) y + 2; ++row)
            if (isCurvePurple (shot.getPixelAt (x, row)))
                return true;
        return false;
    };
    EXPECT_TRUE (curveNear (eq.left + 100, eq.yFor (0.0f)));
    EXPECT_TRUE (curveNear (eq.left + eqWidth - 100, eq.yFor (0.0f)));
    const juce::Point<int> bandPoint { juce::roundToInt (eq.xFor (2500.0f)), juce::roundToInt (eq.yFor (9.0f)) };
    const auto dot = shot.getPixelAt (bandPoint.x, bandPoint.y);
    EXPECT_LE (std::abs (dot.getRed() - 0x5e) + std::abs (dot.getGreen() - 0x17) + std::abs (dot.getBlue() - 0xeb), 12) << dot.toString();
    // Solid across its 20-pixel width: 8 pixels to either side are still the dot.
    for (const auto dx : { -8, 8 })
        EXPECT_TRUE (isCurvePurple (shot.getPixelAt (bandPoint.x + dx, bandPoint.y))) << dx;

    // Both spectra: the input's grey and the output's Warmth colours over a broad stretch of frequencies.
    int columnsWithOutput = 0;
    for (int x = eq.left + 60; x < eq.left + eqWidth - 60; ++x)
        for (int y = eq.top + 40; y < eq.top + eqHeight - 1; ++y)
            if (isWarmthColour (shot.getPixelAt (x, y)))
            {
                ++columnsWithOutput;
                break;
            }
    EXPECT_GT (columnsWithOutput, 200);

    // The harness keeps no state, so an interrupt is as good a way out as any.
    EXPECT_TRUE (desktop.interruptApp());
}

} // namespace brantel
