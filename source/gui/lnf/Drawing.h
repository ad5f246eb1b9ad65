#pragma once

#include "Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing steps the look-and-feel classes share. */
namespace brantel::lnf::drawing
{
/** A disabled control (or one inside a disabled parent) draws its colours at half alpha. */
inline juce::Colour enabledOrDimmed (juce::Colour colour, const juce::Component& component)
{
    return component.isEnabled() ? colour : colours::dimmed (colour);
}

/** Every line the editor strokes has curved joints and rounded ends. */
inline void strokeRounded (juce::Graphics& g, const juce::Path& path, float thickness,
                           const juce::AffineTransform& transform = {})
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  transform);
}

/** The rounded dark rectangle several controls sit on. */
inline void drawPill (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    constexpr float corner = 3.0f;
    g.setColour (colours::bgDark);
    g.fillRoundedRectangle (bounds.withTrimmedRight (0.5f).withTrimmedBottom (0.5f), corner);
    g.setColour (colours::bgShadow);
    g.drawRoundedRectangle (bounds.getX() + 0.25f, bounds.getY() + 0.25f,
                            bounds.getWidth() - 0.5f, bounds.getHeight() - 0.5f, corner, 0.5f);
}

/** labelText, white while the pointer is over or pressing the button, dimmed when disabled. */
inline juce::Colour buttonTextColour (const juce::Button& button, bool isHighlighted, bool isDown)
{
    return enabledOrDimmed (isHighlighted || isDown ? juce::Colours::white : colours::labelText, button);
}

/** A chevron pointing right, in a unit box; fitted and turned by its callers. */
inline juce::Path chevron()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (0.5f, 0.5f);
    p.lineTo (0.0f, 1.0f);
    return p;
}

} // namespace brantel::lnf::drawing
