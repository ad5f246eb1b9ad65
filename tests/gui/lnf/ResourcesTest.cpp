/*
 * Checks the embedded icons, titles and images against known shapes, sizes and colours, then runs
 * the resource generator to see that it still yields the committed files. Paths are decoded from
 * their byte arrays and compared element by element or by their bounds, while images are decoded
 * and sampled at chosen pixels. The generator test works in a temporary folder of its own and
 * needs the generator's path and the source folder from the build.
 */
#include "ImagesData.h"
#include "gui/lnf/PathData.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
namespace
{
    juce::Path loadPath (const unsigned char* data, std::size_t size)
    {
        juce::Path path;
        path.loadPathFromData (data, size);
        return path;
    }

    // One step of a path in a form that can be written as a literal and compared. The points are
    // x, y pairs with control points first and the end point last, and a closing step has none.
    struct Element
    {
        juce::Path::Iterator::PathElementType type;
        std::vector<float> points;
    };

    // Flattens the path into a list in drawing order. The iterator sets only the coordinates that
    // the current step uses, so just those are copied; the others may be left from an earlier
    // step.
    std::vector<Element> elementsOf (const juce::Path& path)
    {
        std::vector<Element> elements;
        juce::Path::Iterator it (path);
        while (it.next())
        {
            using P = juce::Path::Iterator;
            switch (it.elementType)
            {
                case P::startNewSubPath:
                case P::lineTo: elements.push_back ({ it.elementType, { it.x1, it.y1 } }); break;
                case P::quadraticTo: elements.push_back ({ it.elementType, { it.x1, it.y1, it.x2, it.y2 } }); break;
                case P::cubicTo: elements.push_back ({ it.elementType, { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 } }); break;
                case P::closePath: elements.push_back ({ it.elementType, {} }); break;
            }
        }
        return elements;
    }
} // namespace

TEST (IconPaths, HoldTheBandShapesPointForPoint)
{
    using P = juce::Path::Iterator;
    struct Case
    {
        const char* name;
        juce::Path path;
        std::vector<Element> expected;
    };
    // Y grows downwards, so 37 is the low level and 21 the high one. The low shelf is drawn from
    // right to left, from (49, 37) up to (11, 21), and the order counts: the same curve drawn the
    // other way round would not match.
    const Case cases[] = {
        { "low shelf", loadPath (paths::lowShelfPathData, paths::lowShelfPathDataSize),
          { { P::startNewSubPath, { 49, 37 } }, { P::lineTo, { 43.0889f, 37 } },
            { P::cubicTo, { 24.0831f, 37, 35.9169f, 21, 16.9111f, 21 } }, { P::lineTo, { 11, 21 } } } },
        { "high shelf", loadPath (paths::highShelfPathData, paths::highShelfPathDataSize),
          { { P::startNewSubPath, { 11, 37 } }, { P::lineTo, { 16.9111f, 37 } },
            { P::cubicTo, { 35.9169f, 37, 24.0831f, 21, 43.0889f, 21 } }, { P::lineTo, { 49, 21 } } } },
        { "bell", loadPath (paths::bellPathData, paths::bellPathDataSize),
          { { P::startNewSubPath, { 49, 37 } }, { P::cubicTo, { 39.58f, 37, 37, 22, 30, 22 } },
            { P::cubicTo, { 23, 22, 20.42f, 37, 11, 37 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto actual = elementsOf (c.path);
        // Stops here on a different number of steps, because the loop indexes both lists by the
        // same position.
        ASSERT_EQ (actual.size(), c.expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ (actual[i].type, c.expected[i].type) << "element " << i;
            ASSERT_EQ (actual[i].points.size(), c.expected[i].points.size());
            for (size_t k = 0; k < actual[i].points.size(); ++k)
                EXPECT_FLOAT_EQ (actual[i].points[k], c.expected[i].points[k]) << "element " << i << ", value " << k;
        }
        // Each icon spans the box's width and stays inside it.
        const auto bounds = c.path.getBounds();
        // The box runs from 11 to 49 across and from 21 to 37 down. The shelves use its full
        // height, while the bell's top stays at 22.
        EXPECT_TRUE (juce::Rectangle<float> (11, 21, 38, 16).contains (bounds));
        // Compared exactly, since the icons' end points lie on the whole numbers 11 and 49.
        EXPECT_EQ (bounds.getHorizontalRange(), juce::Range<float> (11, 49));
    }
}

TEST (TitlePaths, FillTheirBoxesAndTheMiddleWordFallsIntoTheGap)
{
    // The tolerance applies to the left and right edges only; the vertical checks below use limits
    // of their own.
    struct Case
    {
        const char* name;
        juce::Path path;
        juce::Rectangle<float> bounds;
        float tolerance;
    };
    // A rectangle takes a width, so the inner word's right edge of 316.47 is written as a
    // difference from its left edge, 162.76. The panel titles may be off by half a unit across,
    // against a hundredth for the product name.
    const Case cases[] = {
        // The product name: outer letters across the whole box, the middle word in the gap.
        { "outer", loadPath (paths::titleOuterData, paths::titleOuterDataSize), { 0.0f, 0.0f, 479.4f, 29.61f }, 0.01f },
        { "inner", loadPath (paths::titleInnerData, paths::titleInnerDataSize), { 162.76f, 0.0f, 316.47f - 162.76f, 29.61f }, 0.01f },
        // The panel titles have the proportions of the boxes the panels fit them into.
        { "FOCUS", loadPath (paths::focusPathData, paths::focusPathDataSize), { 0.0f, 0.0f, 52.0f, 10.0f }, 0.5f },
        { "HARMONICS", loadPath (paths::harmonicsPathData, paths::harmonicsPathDataSize), { 0.0f, 0.0f, 94.0f, 10.0f }, 0.5f },
        { "MIX", loadPath (paths::mixPathData, paths::mixPathDataSize), { 0.0f, 0.0f, 28.0f, 10.0f }, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto b = c.path.getBounds();
        EXPECT_NEAR (b.getX(), c.bounds.getX(), c.tolerance);
        EXPECT_NEAR (b.getRight(), c.bounds.getRight(), c.tolerance);
        // The case's name selects this branch, so renaming the row would put the stricter vertical
        // checks on it.
        if (juce::String (c.name) == "inner")
        {
            // Its letters have no round bottoms or tops, so it is a little shorter.
            EXPECT_GE (b.getY(), 0.0f);
            EXPECT_LE (b.getBottom(), c.bounds.getBottom());
        }
        else
        {
            // Held to 0.01 for the panel titles too: their height must match the box even where
            // their width may differ slightly.
            EXPECT_NEAR (b.getY(), c.bounds.getY(), 0.01f);
            EXPECT_NEAR (b.getBottom(), c.bounds.getBottom(), 0.01f);
        }
    }

    // Nothing of the outer letters lies in the gap the middle word fills.
    const auto outer = loadPath (paths::titleOuterData, paths::titleOuterDataSize);
    // Samples a grid of 140 x 30 = 4200 points. It starts at 170 and ends at 309, a few units
    // inside the middle word's edges at 162.76 and 316.47, and stops at the first point found
    // inside a letter.
    for (float x = 170.0f; x < 310.0f; x += 1.0f)
        for (float y = 0.5f; y < 29.6f; y += 1.0f)
            ASSERT_FALSE (outer.contains (x, y)) << x << ", " << y;
}

TEST (EmbeddedImages, HaveTheirSizesAndTheDiscsTheirRimColours)
{
    // The rim colours are listed clockwise from the top, and the sample points further down must
    // keep the same order.
    struct Case
    {
        const char* name;
        const char* data;
        int size, width, height;
        std::array<juce::uint32, 4> rim; // top, right, bottom, left; none for the power symbol
    };
    const Case cases[] = {
        { "bypass_btn", images::bypass_btn_png, images::bypass_btn_pngSize, 92, 68, {} },
        { "gradWarm", images::gradWarm_png, images::gradWarm_pngSize, 120, 120, { 0xffef6825, 0xfff64170, 0xfff47d61, 0xffeeac29 } },
        { "gradCool", images::gradCool_png, images::gradCool_pngSize, 120, 120, { 0xff2889ed, 0xff6b4aed, 0xff538ab8, 0xff1ecba5 } },
        { "gradRainbow", images::gradRainbow_png, images::gradRainbow_pngSize, 120, 120, { 0xff86dc56, 0xfff15d39, 0xffc42dc0, 0xff3979ec } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Data that cannot be decoded gives an invalid image, so validity is asserted before its
        // size and pixels are read.
        const auto image = juce::ImageFileFormat::loadFrom (c.data, (size_t) c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());

        // Transparent corners, and opaque pixels in the middle of the artwork.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.width - 1, c.height - 1).getAlpha(), 0);

        // An empty list leaves all four entries zero. An opaque colour has 0xff in its top byte
        // and is never zero, so the first entry is enough to tell that there is no rim to check.
        if (c.rim[0] == 0)
            continue;

        // Each point is on a centre line of the 120-pixel disc and two pixels in from the edge: 2
        // on one side, and 119 - 2 = 117 on the other.
        const juce::Point<int> rimPoints[] = { { 60, 2 }, { 117, 60 }, { 60, 117 }, { 2, 60 } };
        for (size_t i = 0; i < 4; ++i)
        {
            const auto pixel = image.getPixelAt (rimPoints[i].x, rimPoints[i].y);
            const auto expected = juce::Colour (c.rim[i]);
            EXPECT_EQ (pixel.getAlpha(), 255) << "rim point " << i;
            // The pixel must be fully opaque, but each colour channel may be off by up to 4, so
            // the sample need not hit the exact colour of the run.
            EXPECT_NEAR (pixel.getRed(), expected.getRed(), 4) << "rim point " << i;
            EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 4) << "rim point " << i;
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 4) << "rim point " << i;
        }
    }
}

// The committed images and path data are exactly what the generator makes.
TEST (ResourceGenerator, RemakesTheCommittedOutputByteForByte)
{
    // Ties the output folder to the test's scope, so it is removed even when an ASSERT returns
    // early.
    struct Folder
    {
        Folder() { path.createDirectory(); }
        ~Folder() { path.deleteRecursively(); }
        // This initialiser runs before the constructor's body, so the path is set when the folder
        // is created. The random part of the name keeps test runs at the same time apart.
        juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("resgen-" + juce::Uuid().toDashedString(), {}, false);
    } folder;

    juce::ChildProcess generator;
    // The folder is the generator's only argument and becomes the root of what it writes.
    ASSERT_TRUE (generator.start (juce::StringArray { CINDERHOLD_RESGEN_PATH, folder.path.getFullPathName() }));
    // Reading comes before waiting: a process that fills its output pipe blocks until someone
    // reads it, and would then never finish. The text is kept for the message if the exit code is
    // not 0.
    const auto output = generator.readAllProcessOutput();
    ASSERT_TRUE (generator.waitForProcessToFinish (60000));
    ASSERT_EQ (generator.getExitCode(), 0u) << output;

    const juce::File source (CINDERHOLD_SOURCE_DIR);
    // The same relative paths are looked up under both roots, so the generator has to lay out its
    // folder like the source tree.
    for (const auto* path : { "resources/images/bypass_btn.png", "resources/images/gradWarm.png",
                              "resources/images/gradCool.png", "resources/images/gradRainbow.png",
                              "source/gui/lnf/PathData.h", "source/gui/lnf/PathData.cpp" })
    {
        SCOPED_TRACE (path);
        juce::MemoryBlock made, committed;
        // A file that cannot be read fails the test here, so two missing files cannot pass as
        // equal empty blocks.
        ASSERT_TRUE (folder.path.getChildFile (path).loadFileAsData (made));
        ASSERT_TRUE (source.getChildFile (path).loadFileAsData (committed));
        EXPECT_TRUE (made == committed);
    }
}

} // namespace brantel
