#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/**
    The editor's four faces, made once for the whole process from the embedded font files.
    Hold one through SharedFonts: the faces live while any holder does.
*/
class Fonts
{
public:
    Fonts();

    /** Height every face is made at; callers set their own with withHeight. */
    static constexpr float defaultHeight = 14.0f;

    juce::Font regular; // Syne Regular
    juce::Font medium;  // Syne Medium
    juce::Font bold;    // Syne Bold
    juce::Font mono;    // Geist Mono Regular

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};

using SharedFonts = juce::SharedResourcePointer<Fonts>;

} // namespace brantel
