#pragma once

#include "lnf/Fonts.h"
#include "lnf/LookAndFeels.h"
#include "processor/EditHistory.h"

namespace brantel
{
/**
    The bottom strip of the editor: the program's version at the left; at the right, undo and
    redo, then the A/B comparison (the two sides, and copying the showing side over the other).
*/
class FootbarComponent : public juce::Component
{
public:
    /** The history it undoes, redoes and compares with, and the version it shows. */
    FootbarComponent (EditHistory& history, const juce::String& version);
    ~FootbarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Label& getVersionLabel() const noexcept { return versionLabel; }

    /** A small button of the strip: an arrow drawn as a path, or a short text. */
    class Button : public juce::Button
    {
    public:
        Button (const juce::String& name, juce::Path icon);
        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    private:
        juce::Path icon;
        SharedFonts fonts;
    };

    Button undoButton, redoButton, sideAButton, sideBButton, copyButton;

private:
    void update();

    EditHistory& history;
    lnf::VersionLabelLNF versionLNF;
    juce::Label versionLabel;
    foundation::ScopedConnection historyConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootbarComponent)
};

} // namespace brantel
