#include "EditorInWindow.h"
#include "presets/PresetTestHelpers.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    using test::DesktopSession;

    /** The app on a private desktop with the editor drawn; clicks and drags in editor coordinates. */
    struct RunningEditor
    {
        explicit RunningEditor (const juce::File& home) : desktop (home) {}

        bool start()
        {
            if (! desktop.isRunning() || ! desktop.startApp())
                return false;
            window = desktop.waitForWindow();
            if (window.isEmpty())
                return false;

            juce::Image shot;
            const auto editor = test::waitForEditor (desktop, window, shot);
            origin = { editor.left, editor.bottom - editorHeight };
            return editor.bottom > 0 && editor.width() == editorWidth;
        }

        void click (juce::Point<int> p)
        {
            desktop.click (window, origin.x + p.x, origin.y + p.y);
            settle();
        }

        void drag (juce::Point<int> from, juce::Point<int> to)
        {
            desktop.drag (window, origin + from, origin + to);
            settle();
        }

        void key (const juce::String& name)
        {
            desktop.key (name);
            settle();
        }

        void type (const juce::String& text)
        {
            desktop.type (text);
            settle();
        }

        /** Opens the preset menu by clicking the preset name, moves down the given number of entries and picks that one. */
        void choosePresetMenuEntry (int entriesDown)
        {
            click ({ 650, 25 });
            for (int i = 0; i < entriesDown; ++i)
                key ("Down");
            key ("Return");
        }

        /** How many pixels of the editor's area are close to the colour. */
        int countPixels (juce::Rectangle<int> area, juce::Colour colour)
        {
            const auto shot = desktop.screenshot (window);
            int count = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    count += test::closeTo (shot.getPixelAt (origin.x + x, origin.y + y), colour) ? 1 : 0;
            return count;
        }

        /** Keeps a screenshot when CINDERHOLD_SCREENSHOT_DIR names a folder, for people to look at. */
        void keepScreenshot (const juce::String& name)
        {
            const auto folder = juce::SystemStats::getEnvironmentVariable ("CINDERHOLD_SCREENSHOT_DIR", {});
            if (folder.isNotEmpty())
                desktop.saveScreenshot (window, juce::File (folder).getChildFile (name + ".png"));
        }

        static constexpr int editorWidth = 1500, editorHeight = 780;
        DesktopSession desktop;
        juce::String window;
        juce::Point<int> origin;

    private:
        // Every input is followed by a moment for the app to handle it and repaint.
        static void settle() { juce::Thread::sleep (400); }
    };

    /** The parameters the app saved when it quit. */
    struct SavedState
    {
        explicit SavedState (const juce::File& home)
        {
            juce::PropertiesFile settings (home.getChildFile (".config/Cinderhold.settings"), {});
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (settings.getValue ("filterState")))
                processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        }

        PluginProcessor processor;
        PluginParameterState& params = processor.getParams();
    };

    const auto factoryPresetCount = static_cast<int> (PresetManager::createFactoryPresets().size());

    // Editor coordinates of the controls used, at the default 1500 × 780.
    const juce::Point<int> warmthSelector { 775, 712 }, gritSelector { 889, 712 }, outputGainKnob { 1344, 660 };
} // namespace

TEST (StandalonePresets, APresetSavedByNameBringsBackTheSelectorAndKnobItWasSavedWith)
{
    if (! DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    const auto presetFile = home.getChildFile ("Documents/Brantel/Cinderhold/Presets/E2E Warm.preset");
    double savedOutputGain = 0.0;
    {
        RunningEditor app (home);
        ASSERT_TRUE (app.start());

        app.click (warmthSelector);
        app.drag (outputGainKnob, outputGainKnob.translated (0, -50));
        app.keepScreenshot ("editor");

        // Menu: the factory presets, then "Save Preset As...". The name field opens on "Preset", selected.
        app.choosePresetMenuEntry (factoryPresetCount + 1);
        EXPECT_GT (app.countPixels ({ 575, 10, 150, 30 }, colours::brPurple), 100);
        app.type ("E2E Warm");
        app.key ("Return");
        ASSERT_TRUE (DesktopSession::waitUntil ([&] { return presetFile.existsAsFile(); }, 5000));

        const auto saved = test::readJson (presetFile)["preset_state"];
        EXPECT_EQ (saved["saturation_type"], 1);
        EXPECT_EQ (saved["harmonic_onOff"], true);
        savedOutputGain = saved["output_gain"].get<double>();
        EXPECT_GT (savedOutputGain, 3.0);

        // Then the user changes the sound again.
        app.click (gritSelector);
        app.drag (outputGainKnob, outputGainKnob.translated (0, 80));
        ASSERT_TRUE (app.desktop.closeApp (app.window));
    }
    {
        SavedState changed (home);
        EXPECT_EQ (changed.params.saturationType->getIndex(), 3);
        EXPECT_LT (changed.params.outputGain->get(), savedOutputGain - 1.0);
        EXPECT_EQ (changed.processor.getPresetManager().getCurrentPreset()->name, "E2E Warm");
        EXPECT_TRUE (changed.processor.getPresetManager().getIsDirty());
    }
    {
        RunningEditor app (home);
        ASSERT_TRUE (app.start());

        // Menu: the factory presets, then the user's "E2E Warm".
        app.choosePresetMenuEntry (factoryPresetCount + 1);
        app.keepScreenshot ("preset-loaded");
        ASSERT_TRUE (app.desktop.closeApp (app.window));
    }
    SavedState loaded (home);
    EXPECT_EQ (loaded.params.saturationType->getIndex(), 1);
    EXPECT_TRUE (loaded.params.harmonicOnOff->get());
    EXPECT_NEAR (loaded.params.outputGain->get(), savedOutputGain, 1.0e-4);
    EXPECT_EQ (loaded.processor.getPresetManager().getCurrentPreset()->name, "E2E Warm");
    EXPECT_FALSE (loaded.processor.getPresetManager().getIsDirty());
}

} // namespace brantel
