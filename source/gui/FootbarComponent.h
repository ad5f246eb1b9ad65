#pragma once

#include "lnf/LookAndFeels.h"

namespace brantel
{
/** The bottom strip of the editor, showing the program's version. */
class FootbarComponent : public juce::Component
{
public:
    FootbarComponent();
    ~FootbarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Label& getVersionLabel() const noexcept { return versionLabel; }

private:
    lnf::VersionLabelLNF versionLNF;
    juce::Label versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootbarComponent)
};

} // namespace brantel
