/*
 * Draws the bottom bar and passes its clicks to the edit history. The buttons keep no state of
 * their own: update() reads from the history what can be undone or redone and which side is
 * showing, and sets enabled states, lit side and copy caption from that. It runs once at
 * construction, after each click on A or B, and whenever the history broadcasts a change. Undo,
 * redo and copy rely on that broadcast for their refresh.
 */
#include "FootbarComponent.h"

#include "lnf/Fonts.h"

namespace brantel
{
namespace
{
    // A curved arrow in a 16 × 16 box, pointing left (undo); mirrored, it points right (redo).
    juce::Path undoArrow (bool mirrored)
    {
        juce::Path stroke;
        stroke.startNewSubPath (4.0f, 7.0f);
        stroke.lineTo (10.0f, 7.0f);
        stroke.cubicTo (15.0f, 7.0f, 15.0f, 14.0f, 10.0f, 14.0f);
        stroke.lineTo (7.0f, 14.0f);

        juce::Path arrow;
        // Turns the centre line into an outline 1.6 wide, so shaft and head form one shape that a
        // single fill can paint.
        juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (arrow, stroke);
        // The tip is at x = 1 and the base at 5.5, overlapping the shaft's start at 4 so no gap
        // shows.
        arrow.addTriangle (1.0f, 7.0f, 5.5f, 3.0f, 5.5f, 11.0f);

        // Scaling by -1 around x = 8 maps x to 16 - x, so the tip moves from 1 to 15 and the arrow
        // stays in its box.
        if (mirrored)
            arrow.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, 8.0f, 0.0f));
        return arrow;
    }

    constexpr int buttonHeight = 19;
    constexpr int iconButtonWidth = 24;
    constexpr int sideButtonWidth = 22;
    constexpr int copyButtonWidth = 48;
    constexpr int gap = 4;
    constexpr int groupGap = 14;
    constexpr int rightMargin = 24; // clear of the editor's resize corner
} // namespace

FootbarComponent::Button::Button (const juce::String& name, juce::Path iconPath)
    : juce::Button (name), icon (std::move (iconPath))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void FootbarComponent::Button::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // The half-pixel inset puts the one-pixel outline on whole pixels, which keeps it sharp.
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const auto on = getToggleState();

    // Being on outranks being pressed: a lit button stays purple while held down.
    g.setColour (on ? colours::brPurple : (isDown ? colours::bgHighlight : colours::bgMed));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (isHighlighted && isEnabled() ? colours::titleDark : colours::bgHighlight);
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);

    // Disabled is tested first, so a disabled button looks greyed even when it is on or under the
    // mouse.
    const auto ink = ! isEnabled() ? colours::radioBtnOffText : (on || isHighlighted ? colours::titleLight : colours::labelText);
    g.setColour (ink);
    // A button built with an empty path shows its text instead.
    if (! icon.isEmpty())
    {
        const auto area = bounds.withSizeKeepingCentre (12.0f, 12.0f);
        g.fillPath (icon, icon.getTransformToScaleToFit (area, true));
        return;
    }

    g.setFont (fonts->mono.withHeight (12.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

FootbarComponent::FootbarComponent (EditHistory& h, const juce::String& version)
    : undoButton ("Undo", undoArrow (false)),
      redoButton ("Redo", undoArrow (true)),
      sideAButton ("A", {}),
      sideBButton ("B", {}),
      copyButton ("Copy", {}),
      history (h)
{
    versionLabel.setText (version, juce::dontSendNotification);
    // Added before the buttons, so they lie above it where the bounds overlap.
    addAndMakeVisible (versionLabel);
    versionLabel.setLookAndFeel (&versionLNF);

    const auto ctrl = juce::KeyPress (0, juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons();
    undoButton.setTooltip ("Undo (" + ctrl + "Z)");
    redoButton.setTooltip ("Redo (" + ctrl + "Shift+Z)");
    sideAButton.setButtonText ("A");
    sideBButton.setButtonText ("B");
    sideAButton.setTooltip ("Show settings A");
    sideBButton.setTooltip ("Show settings B");

    undoButton.onClick = [this] { history.undo(); };
    redoButton.onClick = [this] { history.redo(); };
    sideAButton.onClick = [this]
    {
        // switchSide() goes to whichever side is not showing, so a click on the side already shown
        // must not reach it.
        if (history.getShowingSide() != EditHistory::Side::a)
            history.switchSide();
        update();
    };
    sideBButton.onClick = [this]
    {
        if (history.getShowingSide() != EditHistory::Side::b)
            history.switchSide();
        update();
    };
    copyButton.onClick = [this] { history.copySide (history.getShowingSide()); };

    for (auto* b : { &undoButton, &redoButton, &sideAButton, &sideBButton, &copyButton })
    {
        // Clicking these must leave the keyboard focus where it was, for the next shortcut.
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }

    // Connected before the first update(), which fills in the states the buttons start with.
    historyConnection = history.changeBroadcaster.connect ([this] { update(); });
    update();
}

FootbarComponent::~FootbarComponent()
{
    // A component must let go of its look before that look is destroyed.
    versionLabel.setLookAndFeel (nullptr);
}

void FootbarComponent::update()
{
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());

    const auto showingA = history.getShowingSide() == EditHistory::Side::a;
    // Sending no notification matters: it would run onClick, which can switch sides and calls
    // update() again.
    sideAButton.setToggleState (showingA, juce::dontSendNotification);
    sideBButton.setToggleState (! showingA, juce::dontSendNotification);
    // The literals are split because A and B are hex digits and would be read as part of the
    // escape before them.
    copyButton.setButtonText (showingA ? juce::String::fromUTF8 ("A\xe2\x86\x92" "B") : juce::String::fromUTF8 ("B\xe2\x86\x92" "A"));
    copyButton.setTooltip (showingA ? "Copy A to B" : "Copy B to A");
}

void FootbarComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::bgDark);
    g.setColour (colours::bgShadow);
    g.fillRect (0, 0, getWidth(), 1);
}

void FootbarComponent::resized()
{
    versionLabel.setBounds (10, 0, getWidth(), getHeight());

    // Filled from the right. In a bar 600 by 30 the row starts at y = 6 and ends at x = 576: copy
    // takes 528 to 576, B 502 to 524, A 478 to 500, redo 440 to 464 and undo 412 to 436. The
    // trimmed top pixel is the line drawn in paint().
    auto row = getLocalBounds().withTrimmedTop (1).withSizeKeepingCentre (getWidth(), buttonHeight).withTrimmedRight (rightMargin);
    copyButton.setBounds (row.removeFromRight (copyButtonWidth));
    row.removeFromRight (gap);
    sideBButton.setBounds (row.removeFromRight (sideButtonWidth));
    row.removeFromRight (gap / 2);
    sideAButton.setBounds (row.removeFromRight (sideButtonWidth));
    row.removeFromRight (groupGap);
    redoButton.setBounds (row.removeFromRight (iconButtonWidth));
    row.removeFromRight (gap);
    undoButton.setBounds (row.removeFromRight (iconButtonWidth));
}

} // namespace brantel
