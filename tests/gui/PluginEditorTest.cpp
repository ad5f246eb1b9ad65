/*
 * Creates real editors from a processor and checks their layout, their painting and the way their
 * size is tied to the stored state. Layout runs inside setSize, so tests change the size and read
 * the children's bounds straight away without running messages. Painting is checked on rendered
 * images, at pixels where a single element is drawn or against a reference image. The size travels
 * both ways: resizing writes it to the processor, and writing it there resizes an open editor.
 */
#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    // The editor is declared after the processor that creates it and is therefore destroyed first,
    // as JUCE requires.
    struct EditorFixture : ::testing::Test
    {
        PluginProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

        // Throws when the component is missing, since a function that returns a reference can
        // neither return null nor use the ASSERT macros; the exception fails the test. The
        // reference ends with the editor.
        template <typename T>
        T& child()
        {
            auto* c = test::findChild<T> (*editor);
            if (c == nullptr)
                throw std::runtime_error ("missing child");
            return *c;
        }
    };

    struct PanelPositions
    {
        int width, focusX, harmonicsX, mixX;
    };

    // Visits a parent before its children, at any depth, but not the component it is first called
    // with. The callable is passed on by reference, so whatever it collects stays in one place.
    template <typename Visit>
    void forEachDescendant (juce::Component& parent, Visit&& visit)
    {
        for (auto* child : parent.getChildren())
        {
            visit (*child);
            forEachDescendant (*child, visit);
        }
    }
} // namespace

TEST_F (EditorFixture, IsTheProductsEditorAtTheDefaultSizeOnAFreshState)
{
    ASSERT_NE (dynamic_cast<PluginEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 780);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NE (test::findChild<juce::ResizableCornerComponent> (*editor), nullptr);
}

TEST_F (EditorFixture, PlacesTheBottomPanelsByWidth)
{
    // Up to 1203 the positions stay put, so at 1100 the mix panel ends at 949 + 198 = 1147, past
    // the right edge. At 1204 to 1382 the outer margins are 55, as in 1382 - (1129 + 198). At 1500
    // the layout for 1382 is centred, which moves each panel by (1500 - 1382) / 2 = 59, so 55
    // becomes 114.
    const PanelPositions cases[] = {
        { 1100, 55, 502, 949 },
        { 1203, 55, 502, 949 },
        { 1204, 55, 503, 951 },
        { 1381, 55, 591, 1128 },
        { 1382, 55, 592, 1129 },
        { 1500, 114, 651, 1188 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        editor->setSize (c.width, 780);
        const auto focus = child<ParamFocusComponent>().getBounds();
        const auto harmonics = child<ParamHarmonicsComponent>().getBounds();
        const auto mix = child<ParamMixComponent>().getBounds();

        EXPECT_EQ (focus, juce::Rectangle<int> (c.focusX, 555, 372, 200));
        EXPECT_EQ (harmonics, juce::Rectangle<int> (c.harmonicsX, 555, 402, 200));
        EXPECT_EQ (mix, juce::Rectangle<int> (c.mixX, 555, 198, 200));
    }
}

TEST_F (EditorFixture, StacksToolbarCentreBandAndFootbarByHeight)
{
    struct Case
    {
        int height;
        juce::Range<int> toolbar, eq, band, footbar;
    };
    // Space is given out by priority: the footbar takes up to 25, then the toolbar up to 50, then
    // the band up to 200, and the plot gets the rest. At 300 that leaves 300 - 25 - 50 - 200 = 25
    // for the plot; at 60 the toolbar gets only 35 and nothing remains for the others.
    const Case cases[] = {
        { 780, { 0, 50 }, { 50, 555 }, { 555, 755 }, { 755, 780 } },
        { 300, { 0, 50 }, { 50, 75 }, { 75, 275 }, { 275, 300 } },
        { 100, { 0, 50 }, { 50, 50 }, { 50, 75 }, { 75, 100 } },
        { 60, { 0, 35 }, { 35, 35 }, { 35, 35 }, { 35, 60 } },
        { 20, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        editor->setSize (1500, c.height);
        const auto vertical = [] (juce::Component& comp) { return juce::Range<int> (comp.getY(), comp.getBottom()); };

        EXPECT_EQ (vertical (child<ToolbarComponent>()), c.toolbar);
        EXPECT_EQ (vertical (child<eq::EQEditor>()), c.eq);
        for (auto* panel : { static_cast<juce::Component*> (&child<ParamFocusComponent>()),
                             static_cast<juce::Component*> (&child<ParamHarmonicsComponent>()),
                             static_cast<juce::Component*> (&child<ParamMixComponent>()) })
            EXPECT_EQ (vertical (*panel), c.band);
        EXPECT_EQ (vertical (child<FootbarComponent>()), c.footbar);
        EXPECT_EQ (child<FootbarComponent>().getWidth(), 1500);
        EXPECT_EQ (child<ToolbarComponent>().getWidth(), 1500);
    }
}

TEST_F (EditorFixture, TheBrowserColumnFollowsItsCloseButton)
{
    auto& browser = child<PluginLoaderComponent>();
    auto& eqEditor = child<eq::EQEditor>();

    // The layout takes the close button's visibility as the sign that the column is open. At 1204
    // the column takes 400 from the right, which leaves 804 for the plot.
    browser.closeButton.setVisible (true);
    editor->setSize (1204, 780);
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (804, 0, 400, 555));
    EXPECT_EQ (eqEditor.getBounds(), juce::Rectangle<int> (0, 50, 804, 505));

    browser.closeButton.setVisible (false);
    // The size has not changed, so setSize would do nothing; the layout has to be run by hand to
    // pick up the button's new visibility.
    editor->resized();
    EXPECT_TRUE (browser.getBounds().isEmpty());
    EXPECT_EQ (eqEditor.getBounds(), juce::Rectangle<int> (0, 50, 1204, 505));
}

TEST_F (EditorFixture, DrawsTheBrowsersCloseButtonAsACross)
{
    auto& browser = child<PluginLoaderComponent>();
    EXPECT_NE (dynamic_cast<lnf::HidePluginListBtnLNF*> (&browser.closeButton.getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<lnf::HidePluginListBtnLNF*> (&browser.openButton.getLookAndFeel()), nullptr);
}

TEST_F (EditorFixture, DrawsTheSeamAboveTheBottomPanels)
{
    // At the default height the band starts at 780 - 25 - 200 = 555. That row carries the
    // highlight, and the rows below it the plain fill.
    const auto image = test::render (*editor);
    // x = 20 lies left of every panel, so only the editor's own drawing is there.
    EXPECT_EQ (image.getPixelAt (20, 555), colours::bgHighlight);
    EXPECT_EQ (image.getPixelAt (20, 556), colours::bgLight);
    EXPECT_EQ (image.getPixelAt (20, 700), colours::bgLight);
}

TEST_F (EditorFixture, TheFootbarShowsTheVersionOverItsTopShadow)
{
    auto& footbar = child<FootbarComponent>();
    EXPECT_EQ (footbar.getVersionLabel().getText(), "0.0.55");
    // The label keeps the full width after its shift by 10, so it ends at 1510, beyond the
    // footbar's edge.
    EXPECT_EQ (footbar.getVersionLabel().getBounds(), juce::Rectangle<int> (10, 0, 1500, 25));

    // The column at x = 700 lies well to the right of the text, so only the background and the
    // shadow are read there.
    const auto image = test::render (footbar);
    EXPECT_EQ (image.getPixelAt (700, 0), colours::bgShadow);
    EXPECT_EQ (image.getPixelAt (700, 1), colours::bgDark);

    // The version in the mono face, the caption colour at 80 %, from x = 10 and centred in height.
    juce::Image expected (juce::Image::ARGB, footbar.getWidth(), footbar.getHeight(), true);
    {
        juce::Graphics g (expected);
        // The fill must come first, because the translucent text blends with what lies beneath it.
        g.fillAll (colours::bgDark);
        SharedFonts fonts;
        g.setColour (colours::labelText.withAlpha ((juce::uint8) 0xcc));
        g.setFont (fonts->mono);
        g.drawFittedText ("0.0.55", { 10, 0, 1500, 25 }, juce::Justification::centredLeft, 1);
    }
    int textPixels = 0;
    // The reference image has no shadow along its top, so the comparison starts below that row.
    for (int y = 2; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
        {
            EXPECT_EQ (image.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
            textPixels += expected.getPixelAt (x, y) != colours::bgDark ? 1 : 0;
        }
    // Not a comparison of two empty strips.
    EXPECT_GT (textPixels, 50);
}

TEST_F (EditorFixture, ResizingStoresTheSizeAndAStoredSizeResizesTheEditor)
{
    auto& bounds = processor.getNonParams().editorBounds;

    editor->setSize (1234, 700);
    EXPECT_EQ (bounds.get(), std::make_pair (1234, 700));

    bounds.set ({ 1300, 650 });
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 650);

    // A restored state carrying another size resizes the open editor.
    juce::MemoryBlock block;
    {
        PluginProcessor other;
        // This processor never has an editor, so the size can reach the open one only through the
        // saved state.
        other.getNonParams().editorBounds.set ({ 1111, 666 });
        other.getStateInformation (block);
    }
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (editor->getBounds().getWidth(), 1111);
    EXPECT_EQ (editor->getBounds().getHeight(), 666);

    // Closed and reopened, the editor comes back at that size.
    editor.reset();
    // The processor lives on between the two editors and is what remembers the size.
    editor.reset (processor.createEditor());
    EXPECT_EQ (editor->getWidth(), 1111);
    EXPECT_EQ (editor->getHeight(), 666);
}

// A desktop or a host may scale the editor by up to 2; a raster image stays sharp there only if
// it has at least two source pixels for every pixel of the unscaled editor it covers.
TEST_F (EditorFixture, EveryImageHasTwiceThePixelsOfWhereItIsDrawn)
{
    auto& browser = child<PluginLoaderComponent>();
    // A closed column has empty bounds, and images inside it could not be measured.
    browser.closeButton.setVisible (true);
    // The controls keep their sizes beyond the widest layout; a 4K desktop is larger than that.
    editor->setSize (3840, 2160);

    struct Drawn
    {
        juce::String what;
        juce::Image image;
        juce::Rectangle<float> area; // in the editor's unscaled coordinates
    };
    std::vector<Drawn> drawn;
    const auto inEditor = [this] (juce::Component& c, juce::Rectangle<float> local) { return editor->getLocalArea (&c, local); };

    forEachDescendant (*editor, [&] (juce::Component& c)
    {
        const auto name = c.getName() + " (" + typeid (c).name() + ")";
        // Each image is fitted inside its component, so the component's size bounds the drawn size.
        if (auto* button = dynamic_cast<juce::ImageButton*> (&c))
            for (const auto& image : { button->getNormalImage(), button->getOverImage(), button->getDownImage() })
                drawn.push_back ({ name, image, inEditor (c, c.getLocalBounds().toFloat()) });
        if (auto* component = dynamic_cast<juce::ImageComponent*> (&c))
            drawn.push_back ({ name, component->getImage(), inEditor (c, c.getLocalBounds().toFloat()) });
        if (auto* drawable = dynamic_cast<juce::DrawableImage*> (&c))
            drawn.push_back ({ name, drawable->getImage(), inEditor (c, c.getLocalBounds().toFloat()) });
        // A knob's gradient image belongs to its look and is not a child component, so walking the
        // tree alone would miss it.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            if (auto* knob = dynamic_cast<lnf::KnobGradLNF*> (&slider->getLookAndFeel()))
            {
                // The slider hands the look the width of its layout's slider area.
                const auto width = knob->getSliderLayout (*slider).sliderBounds.getWidth();
                drawn.push_back ({ name, knob->getGradientImage(), inEditor (c, lnf::KnobGradLNF::getGradientArea (width)) });
            }
    });

    // The power button's three states and the three saturator knobs at least.
    EXPECT_GE (drawn.size(), 6u);
    for (const auto& d : drawn)
    {
        SCOPED_TRACE (d.what);
        // These two come first because an empty area would let the size checks pass whatever the
        // image. An area 24 wide needs an image at least 48 wide.
        ASSERT_TRUE (d.image.isValid());
        ASSERT_FALSE (d.area.isEmpty());
        EXPECT_GE ((float) d.image.getWidth(), 2.0f * d.area.getWidth());
        EXPECT_GE ((float) d.image.getHeight(), 2.0f * d.area.getHeight());
    }
}

TEST (PluginEditor, AStoredSizeThatCannotBeShownOpensAtTheDefault)
{
    PluginProcessor processor;
    processor.getNonParams().editorBounds.set ({ 0, -5 });
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 780);

    // Width and height are judged separately: 900 is taken, while the zero height leaves the
    // editor at 780.
    processor.getNonParams().editorBounds.set ({ 900, 0 });
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 780);
}

TEST (PluginEditor, InstallsItsLookAsTheDefaultWhileItExists)
{
    PluginProcessor processor;
    {
        // The inner scope deletes the editor while the processor lives on. The default look is
        // shared by the whole process, so it must not go on pointing at a look that went away with
        // the editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        EXPECT_NE (dynamic_cast<lnf::GlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
    EXPECT_EQ (dynamic_cast<lnf::GlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

} // namespace brantel
