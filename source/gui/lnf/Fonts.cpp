/*
 * Builds the four faces from font data compiled into the program, passing each through one helper
 * so that all start at the same height.
 */
#include "Fonts.h"

#include "FontsData.h"

namespace brantel
{
namespace
{
    juce::Font makeFont (const char* data, int size)
    {
        // The typeface is created from the bytes in memory, so the font needn't be installed.
        return juce::Font (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size))).withHeight (Fonts::defaultHeight);
    }
} // namespace

Fonts::Fonts()
    : regular (makeFont (fonts::SyneRegular_ttf, fonts::SyneRegular_ttfSize)),
      medium (makeFont (fonts::SyneMedium_ttf, fonts::SyneMedium_ttfSize)),
      bold (makeFont (fonts::SyneBold_ttf, fonts::SyneBold_ttfSize)),
      mono (makeFont (fonts::GeistMonoRegular_ttf, fonts::GeistMonoRegular_ttfSize))
{
}

} // namespace brantel
