/*
 * Checks the toolbar inside a real editor: where its children sit, which colours it paints, and
 * how the power switch and the bypass parameter follow each other. Layout is read from component
 * bounds, drawing from pixels of a rendered image, and behaviour by clicking or by setting
 * parameters as a host would. One test builds its own processor, because there the parameter has
 * to change before the editor exists.
 */
#include "EditorTestFixture.h"

#include <optional>

namespace brantel
{
using namespace test;

namespace
{
    struct ToolbarTest : EditorTestFixture
    {
        ToolbarComponent& toolbar = child<ToolbarComponent>();

        /** Loads a preset that names a hosted plug-in, as the preset bar would. */
        void loadPresetHosting (const juce::String& fileOrIdentifier)
        {
            // Goes through the preset manager, so the plug-in's name travels the same way as the
            // rest of a preset's state.
            auto& manager = processor.getPresetManager();
            manager.loadPreset (manager.createUserPreset ("Hosting", { { "hosted_plugin", { { "file_or_identifier", fileOrIdentifier.toStdString() } } } }));
        }
    };
} // namespace

TEST_F (ToolbarTest, PlacesItsChildrenByWidth)
{
    // Two widths show that only the plug-ins button moves: it keeps its right edge 11 pixels from
    // the toolbar's, at x = 1108 for 1204 and 1404 for 1500.
    for (auto width : { 1204, 1500 })
    {
        SCOPED_TRACE (width);
        editor.setSize (width, 780);
        const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
            { &toolbar.getPowerButton(), { 22, 8, 46, 34 } },
            { &toolbar.getTitle(), { 180, 10, 240, 30 } },
            { &toolbar.getPresetsComp(), { 545, 10, 210, 30 } },
            { &toolbar.getPluginsButton(), { width - 96, 10, 85, 30 } },
        };
        for (const auto& [component, bounds] : cases)
            EXPECT_EQ (component->getBounds(), bounds) << component->getName();
    }
    EXPECT_EQ (toolbar.getPluginsButton().getButtonText(), "PLUGINS");

    editor.setSize (1204, 780);
    EXPECT_EQ (toolbar.getPluginsButton().getX(), 1108);
}

TEST_F (ToolbarTest, DrawsItsEdgesAndThePresetBarsBackground)
{
    const auto image = render (toolbar);
    // Column 470 lies between the title, which ends at 420, and the preset bar, which starts at
    // 545, so no child covers it.
    EXPECT_EQ (image.getPixelAt (470, 0), colours::bgHighlight);
    EXPECT_EQ (image.getPixelAt (470, 49), colours::bgShadow);
    EXPECT_EQ (image.getPixelAt (470, 25), colours::bgLight);
    // Inside the preset bar's rounded background, beside the chevron of its left arrow.
    EXPECT_EQ (image.getPixelAt (550, 14), colours::bgDark);
}

TEST_F (ToolbarTest, TheTitleDrawsItsOuterWordsDarkAcrossTheBoxAndTheMiddleLightInTheGap)
{
    auto& title = toolbar.getTitle();
    const auto image = render (title);

    // The stems of the first letters: of the left word, of the middle word at the gap's left
    // edge, and of the right word.
    EXPECT_EQ (image.getPixelAt (1, 14), colours::titleDark);
    // The gap runs from 80 to 160 in the 240-pixel title, so column 81 is just inside it.
    EXPECT_EQ (image.getPixelAt (81, 15), colours::titleLight);
    EXPECT_EQ (image.getPixelAt (174, 12), colours::titleDark);

    // Counts exact matches of the light colour, so pixels blended at the glyph edges do not add to
    // it.
    int lightOutsideGap = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colours::titleLight && (x < 80 || x >= title.getWidth() - 80))
                ++lightOutsideGap;
    EXPECT_EQ (lightOutsideGap, 0);
}

TEST_F (ToolbarTest, ThePowerSwitchIsBoundToTheBypassParameter)
{
    auto& power = toolbar.getPowerButton();
    EXPECT_TRUE (power.getClickingTogglesState());
    EXPECT_TRUE (power.getToggleState());
    EXPECT_FLOAT_EQ (power.getAlpha(), 1.0f);

    click (power);
    EXPECT_FALSE (params.power->get());
    // JUCE stores a component's alpha in eight bits, so a half reads back only to the nearest
    // 1/255.
    EXPECT_NEAR (power.getAlpha(), 0.5f, 0.01f);

    hostSets (*params.power, 1.0f);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_FLOAT_EQ (power.getAlpha(), 1.0f);
}

TEST_F (ToolbarTest, ThePowerSymbolIsDrawnFainterWhenOff)
{
    // How far the brightest pixel of the power button stands out from the toolbar behind it.
    const auto contrast = [this]
    {
        const auto image = render (toolbar);
        int most = 0;
        // These limits are the power button's bounds, 46 by 34 pixels from (22, 8), in the
        // toolbar's coordinates.
        for (int y = 8; y < 42; ++y)
            for (int x = 22; x < 68; ++x)
                most = juce::jmax (most, image.getPixelAt (x, y).getRed() - colours::bgLight.getRed());
        return most;
    };

    const auto on = contrast();
    hostSets (*params.power, 0.0f);
    const auto off = contrast();
    // A strong symbol keeps the ratio below steady: above 60 levels, one level of rounding moves
    // it by less than 0.017, well within the 0.06 allowed.
    EXPECT_GT (on, 60);
    // Half the image's own opacity, times half for the switch as a whole.
    EXPECT_NEAR (static_cast<float> (off) / static_cast<float> (on), 0.25f, 0.06f);
}

TEST (Toolbar, AnEditorOpenedSwitchedOffShowsTheSwitchAtHalfOpacity)
{
    PluginProcessor processor;
    // Set before the editor is created, so the switch must take its first state from the
    // parameter's value and not from a later change.
    test::setParam (*processor.getParams().power, 0.0f);
    // Declared after the processor, so the editor is destroyed first, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    auto& toolbar = *findChild<ToolbarComponent> (*editor);
    EXPECT_FALSE (toolbar.getPowerButton().getToggleState());
    EXPECT_NEAR (toolbar.getPowerButton().getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (findChild<ParamMixComponent> (*editor)->isEnabled());
}

TEST_F (ToolbarTest, APresetNamingAHostedPluginReachesTheEditor)
{
    loadPresetHosting ("/nowhere/Named.vst3");
    // Waits for the name to arrive in the non-parameter state. The path need not exist, as no
    // loaded plug-in is looked for.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getNonParams().fileOrIdentifier.get() == "/nowhere/Named.vst3"; }, 2000));
}

} // namespace brantel
