/*
 * Holds the colours as inline constants, so every source file that includes them shares one object
 * per colour, and a helper that derives the disabled look from any of them. Values are written as
 * alpha, red, green, blue, with ff for opaque.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The editor's one palette: every editor source file takes its colours from here. */
namespace brantel::colours
{
inline const juce::Colour brPurple { 0xff5e17eb };
inline const juce::Colour brPink { 0xffff00ff };
inline const juce::Colour brBlue { 0xff00ffff };
inline const juce::Colour bgLight { 0xff232226 };
inline const juce::Colour bgDark { 0xff19181b };
inline const juce::Colour bgMed { 0xff1e1d20 };
inline const juce::Colour bgHighlight { 0xff2d2b31 };
inline const juce::Colour bgShadow { 0xff0f0e10 };
inline const juce::Colour titleLight { 0xffcbc9cf };
inline const juce::Colour titleDark { 0xff7d7887 };
inline const juce::Colour labelText { 0xffb1aeb7 };
inline const juce::Colour radioBtnOffText { 0xff413e46 };
inline const juce::Colour knobValueBox { 0xff323036 };
inline const juce::Colour gradPurple { 0xff8c2ced };
inline const juce::Colour gradOrange { 0xffef6825 };

inline const juce::Colour powerBtnHighlight { 0xffa47cf3 };
inline const juce::Colour eqPlotBgHighlight { 0xff212024 };
inline const juce::Colour linesColour { 0xff7089b2 };
// These two share the red, green and blue of linesColour and differ in alpha: 0x26 is 38 of 255,
// about 15 percent, and 0x33 is 51, or 20 percent.
inline const juce::Colour majorLinesColour { 0x267089b2 };
inline const juce::Colour minorLinesColour { 0x337089b2 };
// Equal to brPurple but written out separately, so a change to one doesn't reach the other. The
// same goes for preEQfill and knobValueBox, and for postEQline and titleDark.
inline const juce::Colour mainLineColour { 0xff5e17eb };
inline const juce::Colour mainLineHighlightColour { 0xffa177f3 };
inline const juce::Colour blueGlow { 0xff2400ff };
inline const juce::Colour blue80 { 0xcc2400ff };
inline const juce::Colour preEQfill { 0xff323036 };
inline const juce::Colour postEQline { 0xff7d7887 };
inline const juce::Colour gradGreen { 0xff19eb82 };
inline const juce::Colour gradBlue { 0xff278aec };
inline const juce::Colour gradYellow { 0xffeecd2b };
inline const juce::Colour gradPink { 0xfffa2e94 };

/** A colour at half its alpha, as disabled controls draw it. */
inline juce::Colour dimmed (juce::Colour c)
{
    // Scales the present alpha instead of setting a fixed one, so translucent colours fade in
    // proportion: 255 becomes 128, and 38 becomes 19. Dimming twice therefore leaves about a
    // quarter.
    return c.withAlpha (static_cast<juce::uint8> (juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.5f))));
}
} // namespace brantel::colours

namespace brantel::eq::colours
{
/** Thumb colours of the EQ plot's dots, one per band slot. */
inline const std::array<juce::Colour, 8> thumbColours {
    brantel::colours::brPurple, brantel::colours::brPurple, brantel::colours::brPurple,
    brantel::colours::brPurple, brantel::colours::brPurple, brantel::colours::brPurple,
    juce::Colour { 0xff6c2cec }, juce::Colour { 0xff8c59f0 },
};
} // namespace brantel::eq::colours
