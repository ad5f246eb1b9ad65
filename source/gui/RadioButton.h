#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/** A saturator selector: a plain text button, named so its look can tell it apart. */
class RadioButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
};

} // namespace brantel
