/*
 * Checks how the equaliser's editor stacks and paints its parts. The spectrum and the plot both
 * fill it, with the plot in front and receiving the clicks; the background is compared with a
 * gradient worked out here pixel by pixel. The last test looks for the same component inside the
 * full plug-in editor.
 */
#include "gui/eq/EQEditor.h"

#include "ProcessorEQEditor.h"
#include "gui/GuiTestUtils.h"
#include "gui/PluginEditor.h"
#include "gui/lnf/Colours.h"

#include <gtest/gtest.h>

namespace brantel::eq
{
TEST (EQEditor, HoldsTheSpectrumBehindThePlotBothFillingIt)
{
    PluginProcessor processor;
    test::ProcessorEQEditor editor { processor };
    editor.setSize (900, 350);
    // getComponentAt finds nothing in an invisible component, so the click check below needs this.
    editor.setVisible (true);

    auto& plot = editor.getPlot();
    auto& spectrum = editor.getSpectrumAnalyser();
    EXPECT_EQ (plot.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (spectrum.getBounds(), editor.getLocalBounds());
    // A lower child index means further back in JUCE's drawing order.
    EXPECT_LT (editor.getIndexOfChildComponent (&spectrum), editor.getIndexOfChildComponent (&plot));
    EXPECT_TRUE (editor.isOpaque());

    // Clicks pass through the spectrum to the plot.
    bool self = true, children = true;
    // Both flags start as true, so the false values below must have been written by this call.
    spectrum.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    // This point lies well away from the band's dot, so the plot itself answers and none of its
    // children.
    EXPECT_EQ (editor.getComponentAt (100, 300), &plot);
}

TEST (EQEditor, BackgroundGlowsFromTheTopLeftCorner)
{
    PluginProcessor processor;
    test::ProcessorEQEditor editor { processor };
    editor.setSize (1000, 400);
    // The plot's own drawing is not under test here.
    editor.getPlot().setVisible (false);
    const auto image = test::render (editor);

    // Radial: eqPlotBgHighlight at the corner, bgDark from the radius (0.15 w, 0.5 h) = 250 px on.
    const auto radius = std::hypot (150.0f, 200.0f);
    const auto expectAt = [&] (int x, int y)
    {
        // Distance is taken from the pixel's centre. Pixel (100, 50) gives 112.5 / 250 = 0.45 of
        // the way to bgDark, while (600, 200) is past the radius and held at 1.
        const auto p = juce::jmin (1.0f, std::hypot (x + 0.5f, y + 0.5f) / radius);
        return brantel::colours::eqPlotBgHighlight.interpolatedWith (brantel::colours::bgDark, p);
    };
    for (const auto& at : { juce::Point<int> { 0, 0 }, juce::Point<int> { 100, 50 }, juce::Point<int> { 60, 180 }, juce::Point<int> { 600, 200 } })
    {
        const auto got = image.getPixelAt (at.x, at.y);
        const auto want = expectAt (at.x, at.y);
        // The three channel differences are added up, so 3 allows about one level of rounding per
        // channel.
        EXPECT_LE (std::abs (got.getRed() - want.getRed()) + std::abs (got.getGreen() - want.getGreen()) + std::abs (got.getBlue() - want.getBlue()), 3)
            << at.toString() << ": " << got.toString() << " vs " << want.toString();
    }
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
}

TEST (EQEditor, SitsInTheEditorsCentre)
{
    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    auto* eqEditor = test::findChild<EQEditor> (*editor);
    ASSERT_NE (eqEditor, nullptr);
    // Row 50 is the first one below the toolbar, whose lower edge is drawn in row 49.
    EXPECT_EQ (eqEditor->getY(), 50);
    EXPECT_EQ (eqEditor->getHeight(), 505);
}

} // namespace brantel::eq
