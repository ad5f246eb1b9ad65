// cinderhold-resgen: draws the editor's images and writes its vector paths, so that both can
// be made again from source. Its output is committed; rerun it after changing anything here.
#include "gui/lnf/Colours.h"
#include "gui/lnf/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr auto usage =
    "usage: cinderhold-resgen <project-root>\n"
    "  writes resources/images/{bypass_btn,gradWarm,gradCool,gradRainbow}.png and\n"
    "  source/gui/lnf/PathData.{h,cpp} below <project-root>\n";

using juce::Colour;
using juce::Path;

//==============================================================================
// Images

/**
    A 120 x 120 disc whose colour runs around it: the four colours sit at the top, right,
    bottom and left of the rim and blend linearly by angle in between. A conic gradient, which
    the framework has not got, so it is computed pixel by pixel; the rim is antialiased and the
    corners stay transparent.
*/
juce::Image makeGradientDisc (Colour top, Colour right, Colour bottom, Colour left)
{
    constexpr int size = 120;
    constexpr double radius = size / 2.0;
    const Colour anchors[] = { top, right, bottom, left, top };

    juce::Image image (juce::Image::ARGB, size, size, true);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto dx = x + 0.5 - radius, dy = y + 0.5 - radius;
            const auto coverage = juce::jlimit (0.0, 1.0, radius - std::hypot (dx, dy) + 0.5);
            if (coverage <= 0.0)
                continue;

            // Clockwise from the top, in quarters of a turn.
            auto turn = std::atan2 (dx, -dy) / juce::MathConstants<double>::halfPi;
            if (turn < 0.0)
                turn += 4.0;
            const auto quarter = juce::jlimit (0, 3, (int) turn);
            const auto colour = anchors[quarter].interpolatedWith (anchors[quarter + 1], (float) (turn - quarter));
            image.setPixelAt (x, y, colour.withMultipliedAlpha ((float) coverage));
        }
    }
    return image;
}

/** The toolbar's power button at twice its 46 x 34 size: a light power symbol in a purple haze. */
juce::Image makeBypassButton()
{
    juce::Image image (juce::Image::ARGB, 92, 68, true);
    juce::Graphics g (image);

    const juce::Point<float> centre (46.0f, 36.0f);
    constexpr float radius = 17.0f;
    constexpr auto gap = 0.22f * juce::MathConstants<float>::pi;

    Path symbol;
    symbol.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, gap, juce::MathConstants<float>::twoPi - gap, true);
    symbol.startNewSubPath (centre.x, centre.y - radius - 5.0f);
    symbol.lineTo (centre.x, centre.y - 4.0f);

    const auto stroke = [&] (float thickness, Colour colour)
    {
        g.setColour (colour);
        g.strokePath (symbol, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    for (int n = 4; n >= 1; --n)
        stroke (4.0f + 3.0f * (float) n, brantel::colours::brPurple.withAlpha (0.5f / (float) (n * n)));
    stroke (4.0f, brantel::colours::titleLight);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

//==============================================================================
// Paths

struct NamedPath
{
    const char* name;
    Path path;
};

/** The focus band's type icons, in the 38 x 16 box from (11, 21) that the buttons fit them from. */
Path lowShelfIcon()
{
    Path p;
    p.startNewSubPath (49.0f, 37.0f);
    p.lineTo (43.0889f, 37.0f);
    p.cubicTo (24.0831f, 37.0f, 35.9169f, 21.0f, 16.9111f, 21.0f);
    p.lineTo (11.0f, 21.0f);
    return p;
}

Path highShelfIcon()
{
    Path p;
    p.startNewSubPath (11.0f, 37.0f);
    p.lineTo (16.9111f, 37.0f);
    p.cubicTo (35.9169f, 37.0f, 24.0831f, 21.0f, 43.0889f, 21.0f);
    p.lineTo (49.0f, 21.0f);
    return p;
}

Path bellIcon()
{
    Path p;
    p.startNewSubPath (49.0f, 37.0f);
    p.cubicTo (39.58f, 37.0f, 37.0f, 22.0f, 30.0f, 22.0f);
    p.cubicTo (23.0f, 22.0f, 20.42f, 37.0f, 11.0f, 37.0f);
    return p;
}

/** The outline of each letter of a word, set in the given face at a large size, letter by letter. */
juce::Array<Path> letterOutlines (const juce::Font& face, const juce::String& word)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (face.withHeight (100.0f), word, 0.0f, 0.0f);

    juce::Array<Path> letters;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        Path letter;
        glyphs.getGlyph (i).createPath (letter);
        letters.add (letter);
    }
    return letters;
}

/** The letters side by side, each moved right by its own offset. */
Path joined (const juce::Array<Path>& letters, const juce::Array<float>& offsets, int first, int count)
{
    Path p;
    for (int i = first; i < first + count; ++i)
        p.addPath (letters[i], juce::AffineTransform::translation (offsets[i], 0.0f));
    return p;
}

/** Scales and moves the path so that its bounds start at the origin and are the given height. */
juce::AffineTransform toOriginAtHeight (const juce::Rectangle<float>& bounds, float height)
{
    const auto scale = height / bounds.getHeight();
    return juce::AffineTransform::translation (-bounds.getX(), -bounds.getY()).scaled (scale);
}

/**
    A panel title: the word letter-spaced so that its outline has the proportions of the box it
    is shown in (the panels fit it to width x 10), 10 units high from the origin.
*/
Path panelTitle (const juce::Font& face, const juce::String& word, float aspect)
{
    const auto letters = letterOutlines (face, word);
    juce::Array<float> offsets;
    offsets.insertMultiple (0, 0.0f, letters.size());
    const auto natural = joined (letters, offsets, 0, letters.size()).getBounds();

    const auto spacing = juce::jmax (0.0f, (aspect * natural.getHeight() - natural.getWidth()) / (float) (letters.size() - 1));
    for (int i = 0; i < letters.size(); ++i)
        offsets.set (i, spacing * (float) i);

    auto title = joined (letters, offsets, 0, letters.size());
    title.applyTransform (toOriginAtHeight (title.getBounds(), 10.0f));
    return title;
}

/**
    The product name for the toolbar, in two parts drawn in two shades: the outer letters
    "CIN" and "HOLD" across x 0-479.4, y 0-29.61, and the middle "DER" across x 162.76-316.47,
    in the gap the outer letters leave. Each word is spaced out evenly to fill its third of the
    box, with the same gap between the words. Three letters fill the middle third only when set
    wide, and so does "CIN"; the four letters of "HOLD" would not fit theirs at that spacing, so
    "CINDER" is set wide in Bold and "HOLD" closer in Regular.
*/
std::pair<Path, Path> productTitle (const juce::Font& wide, const juce::Font& close)
{
    constexpr float width = 479.4f, height = 29.61f, innerLeft = 162.76f, innerRight = 316.47f, wordGap = 31.0f;
    constexpr int innerStart = 3, afterInner = 6;

    auto letters = letterOutlines (wide, "CINDER");
    letters.addArray (letterOutlines (close, "HOLD"));
    juce::Array<float> offsets;
    offsets.insertMultiple (0, 0.0f, letters.size());

    // Laid out in the glyphs' own units; the letters' height sets the scale to the box.
    const auto scale = height / joined (letters, offsets, 0, letters.size()).getBounds().getHeight();

    // Letters [first, end) evenly spaced, the first starting at `from` and the last ending at `to`.
    const auto spreadOut = [&] (int first, int end, float from, float to)
    {
        float ink = 0.0f;
        for (int i = first; i < end; ++i)
            ink += letters[i].getBounds().getWidth();
        const auto spacing = (to - from - ink) / (float) (end - first - 1);
        for (int i = first; i < end; ++i)
        {
            offsets.set (i, from - letters[i].getBounds().getX());
            from += letters[i].getBounds().getWidth() + spacing;
        }
    };
    spreadOut (0, innerStart, 0.0f, (innerLeft - wordGap) / scale);
    spreadOut (innerStart, afterInner, innerLeft / scale, innerRight / scale);
    spreadOut (afterInner, letters.size(), (innerRight + wordGap) / scale, width / scale);

    auto outer = joined (letters, offsets, 0, innerStart);
    outer.addPath (joined (letters, offsets, afterInner, letters.size() - afterInner));
    auto inner = joined (letters, offsets, innerStart, afterInner - innerStart);

    const auto toTitle = toOriginAtHeight (outer.getBounds(), height);
    outer.applyTransform (toTitle);
    inner.applyTransform (toTitle);
    return { outer, inner };
}

juce::String byteArray (const juce::MemoryBlock& data)
{
    juce::String text;
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    for (size_t i = 0; i < data.getSize(); ++i)
    {
        if (i % 20 == 0)
            text << (i == 0 ? "    " : "\n    ");
        text << (int) bytes[i] << ',';
        if (i % 20 != 19 && i + 1 < data.getSize())
            text << ' ';
    }
    return text;
}

bool writePathData (const std::vector<NamedPath>& paths, const juce::File& folder)
{
    const juce::String notice = "// Written by tools/resgen (cinderhold-resgen); edit the generator, not this file.\n";

    juce::String header, source;
    header << notice << "#pragma once\n\n#include <cstddef>\n\n"
           << "/** The editor's vector artwork, in the framework's binary path format (Path::loadPathFromData). */\n"
           << "namespace brantel::paths\n{\n";
    source << notice << "#include \"PathData.h\"\n\nnamespace brantel::paths\n{\n";

    for (const auto& [name, path] : paths)
    {
        juce::MemoryOutputStream stream;
        path.writePathToStream (stream);
        header << "extern const unsigned char " << name << "[];\n"
               << "extern const std::size_t " << name << "Size;\n";
        source << "const unsigned char " << name << "[] = {\n"
               << byteArray (stream.getMemoryBlock()) << "\n};\n"
               << "const std::size_t " << name << "Size = sizeof (" << name << ");\n\n";
    }
    header << "} // namespace brantel::paths\n";
    source << "} // namespace brantel::paths\n";

    return folder.getChildFile ("PathData.h").replaceWithText (header, false, false, "\n")
           && folder.getChildFile ("PathData.cpp").replaceWithText (source, false, false, "\n");
}

int fail (const juce::String& message)
{
    std::cerr << "cinderhold-resgen: error: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cout << usage;
        return argc == 2 ? 0 : 1;
    }

    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto imageFolder = root.getChildFile ("resources/images");
    const auto pathFolder = root.getChildFile ("source/gui/lnf");
    if (! imageFolder.createDirectory() || ! pathFolder.createDirectory())
        return fail ("cannot create the output folders below " + root.getFullPathName());

    const std::pair<const char*, juce::Image> images[] = {
        { "bypass_btn.png", makeBypassButton() },
        { "gradWarm.png", makeGradientDisc (Colour (0xffef6825), Colour (0xfff64170), Colour (0xfff47d61), Colour (0xffeeac29)) },
        { "gradCool.png", makeGradientDisc (Colour (0xff2889ed), Colour (0xff6b4aed), Colour (0xff538ab8), Colour (0xff1ecba5)) },
        { "gradRainbow.png", makeGradientDisc (Colour (0xff86dc56), Colour (0xfff15d39), Colour (0xffc42dc0), Colour (0xff3979ec)) },
    };
    for (const auto& [name, image] : images)
        if (! writePng (image, imageFolder.getChildFile (name)))
            return fail (juce::String ("cannot write ") + name);

    brantel::SharedFonts fonts;
    auto [titleOuter, titleInner] = productTitle (fonts->bold, fonts->regular);

    const std::vector<NamedPath> paths {
        { "lowShelfPathData", lowShelfIcon() },
        { "highShelfPathData", highShelfIcon() },
        { "bellPathData", bellIcon() },
        // Syne Medium, whose words come out just short of their boxes and so are only
        // spaced out a little to fill them.
        { "focusPathData", panelTitle (fonts->medium, "FOCUS", 52.0f / 10.0f) },
        { "harmonicsPathData", panelTitle (fonts->medium, "HARMONICS", 94.0f / 10.0f) },
        { "mixPathData", panelTitle (fonts->medium, "MIX", 28.0f / 10.0f) },
        { "titleOuterData", titleOuter },
        { "titleInnerData", titleInner },
    };
    if (! writePathData (paths, pathFolder))
        return fail ("cannot write PathData.h and PathData.cpp");

    return 0;
}
