/*
 * Runs the real standalone app on a private X server and checks two things that a user relies on:
 * the editor's size surviving a restart, and knob edits made with mouse and keyboard. Positions
 * come from screenshots, where the editor is located by its footbar, so no test assumes where the
 * wrapper places it. Results are read back after the app has quit, by loading its settings file
 * into a PluginProcessor inside the test. That only works if the app is left through closeApp,
 * which lets it save its state; an interrupt would not.
 */
#include "EditorInWindow.h"
#include "gui/PluginEditor.h"
#include "gui/lnf/Colours.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
using test::closeTo;
using test::locateEditor;
using test::waitForEditor;

namespace
{
    /** Restores the state the standalone saved when it closed into the processor. */
    void restoreSavedState (const juce::File& home, PluginProcessor& processor)
    {
        // The path is relative to the session's scratch home, so this must be the same folder the
        // DesktopSession was given.
        juce::PropertiesFile settings (home.getChildFile (".config/Cinderhold.settings"), {});
        juce::MemoryBlock block;
        block.fromBase64Encoding (settings.getValue ("filterState"));
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Width first, then height, read through a throwaway processor so that nothing carries over
    // between calls.
    std::pair<int, int> savedEditorBounds (const juce::File& home)
    {
        PluginProcessor processor;
        restoreSavedState (home, processor);
        return processor.getNonParams().editorBounds.get();
    }
} // namespace

TEST (StandaloneEditor, ShowsTheEditorAndReopensAtTheSizeItWasResizedTo)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    // Declared outside the session's block because the second run compares its window height with
    // this one.
    juce::Rectangle<int> firstWindow;
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        juce::Image shot;
        const auto editor = waitForEditor (desktop, window, shot);
        ASSERT_GT (editor.bottom, 0) << "no editor footbar in the window";
        EXPECT_EQ (editor.width(), 1500);
        // Only the bottom edge is found in the screenshot, so this checks that a full 780-pixel
        // editor fits above it.
        EXPECT_GE (editor.bottom - 780, 0);
        // The seam, 225 pixels above the bottom, and the plain background around it.
        EXPECT_TRUE (closeTo (shot.getPixelAt (editor.left + 20, editor.bottom - 225), colours::bgHighlight));
        EXPECT_TRUE (closeTo (shot.getPixelAt (editor.left + 20, editor.bottom - 224), colours::bgLight));

        // The user drags the editor's own corner 200 pixels left and 80 up.
        firstWindow = desktop.windowGeometry (window);
        // The right and bottom edges are one past the last pixel, so 5 less lands inside the
        // corner resizer.
        const juce::Point<int> corner { editor.right - 5, editor.bottom - 5 };
        desktop.drag (window, corner, corner - juce::Point<int> { 200, 80 });
        EXPECT_TRUE (test::DesktopSession::waitUntil ([&] { return locateEditor (desktop.screenshot (window)).width() == 1300; }, 10000));

        ASSERT_TRUE (desktop.closeApp (window));
    }
    EXPECT_EQ (savedEditorBounds (tempHome.getFile()), std::make_pair (1300, 700));
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        juce::Image shot;
        const auto editor = waitForEditor (desktop, window, shot);
        EXPECT_EQ (editor.width(), 1300);
        // The window also holds the wrapper's title bar and notices, so the change in height is
        // compared, not the height itself.
        EXPECT_EQ (desktop.windowGeometry (window).getHeight(), firstWindow.getHeight() - 80);
        EXPECT_TRUE (closeTo (shot.getPixelAt (editor.left + 20, editor.bottom - 225), colours::bgHighlight));
        EXPECT_TRUE (desktop.closeApp (window));
    }
}

TEST (StandaloneEditor, FineDragUndoRedoAndABWorkWithTheRealMouseAndKeyboard)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    // Where the knobs and the footbar's buttons lie in an editor of the default size.
    PluginProcessor reference;
    // Never shown, only measured for its layout. Declared after the processor so that it is
    // destroyed first, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> referenceEditor (reference.createEditor());
    auto& layout = dynamic_cast<PluginEditor&> (*referenceEditor);
    const auto centreOf = [&layout] (juce::Component& c) { return layout.getLocalArea (&c, c.getLocalBounds()).getCentre(); };
    const auto dryWetKnob = centreOf (layout.getMixPanel().getKnob (0).getSlider());
    const auto outputKnob = centreOf (layout.getMixPanel().getKnob (1).getSlider());
    const auto sideA = centreOf (layout.getFootbar().sideAButton);
    const auto sideB = centreOf (layout.getFootbar().sideBButton);

    auto& dryWet = *reference.getParams().dryWet;
    auto& output = *reference.getParams().outputGain;
    // Normalised to 0..1, the scale in which knob travel is linear, so drags can be checked as
    // fractions of 250 pixels.
    const auto startDryWet = dryWet.convertTo0to1 (dryWet.get());
    const auto startOutput = output.convertTo0to1 (output.get());

    juce::TemporaryFile tempHome;
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());
        juce::Image shot;
        const auto editor = waitForEditor (desktop, window, shot);
        ASSERT_EQ (editor.width(), 1500);
        // Turns positions in the reference editor into window coordinates, which the mouse calls
        // expect.
        const juce::Point<int> origin { editor.left, editor.bottom - PluginNonParameterState::defaultEditorHeight };
        const auto settle = [] { juce::Thread::sleep (300); };

        // Output gain with Shift held: a tenth of the speed. A full travel is 250 pixels.
        desktop.run ("xdotool keydown shift");
        // 50 of 250 pixels is 0.2 of the range, and a tenth of that is 0.02. Shift must be
        // released before the next drag, or that would be slowed too.
        desktop.drag (window, origin + outputKnob, origin + outputKnob - juce::Point<int> { 0, 50 });
        desktop.run ("xdotool keyup shift");
        settle();

        // Dry/wet at full speed, undone and redone from the keyboard.
        desktop.drag (window, origin + dryWetKnob, origin + dryWetKnob - juce::Point<int> { 0, 50 });
        settle();
        desktop.key ("ctrl+z");
        settle();
        desktop.key ("ctrl+shift+z");
        settle();

        // B starts as a copy of A and is changed; A brings back A's dry/wet.
        desktop.click (window, origin.x + sideB.x, origin.y + sideB.y);
        settle();
        // Moves B down by 100 / 250 = 0.4, so that A and B clearly differ when A is recalled.
        desktop.drag (window, origin + dryWetKnob, origin + dryWetKnob + juce::Point<int> { 0, 100 });
        settle();
        desktop.click (window, origin.x + sideA.x, origin.y + sideA.y);
        settle();

        ASSERT_TRUE (desktop.closeApp (window));
    }

    PluginProcessor saved;
    restoreSavedState (tempHome.getFile(), saved);
    auto& savedDryWet = *saved.getParams().dryWet;
    auto& savedOutput = *saved.getParams().outputGain;
    // The 0.2 is A's drag of 50 / 250. A failed redo would leave 0, and staying on B would leave a
    // lower value.
    EXPECT_NEAR (savedDryWet.convertTo0to1 (savedDryWet.get()) - startDryWet, 0.2, 0.01);
    // Without the fine drag this would be near 0.2, far outside the tolerance.
    EXPECT_NEAR (savedOutput.convertTo0to1 (savedOutput.get()) - startOutput, 0.02, 0.005);
}

} // namespace brantel
