#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/**
    What the plug-in window shows in place of an editor while the named plug-in is not
    available (not on the known list, or it failed to load): that it is missing, and where to
    find it again. Its settings are kept meanwhile, so nothing here can lose them.
*/
class UnavailablePluginNotice : public juce::Component
{
public:
    static constexpr int width = 380;
    static constexpr int height = 110;

    explicit UnavailablePluginNotice (const juce::String& message);

    void resized() override;

    juce::String getMessage() const { return message.getText(); }

private:
    juce::Label message, hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnavailablePluginNotice)
};

} // namespace brantel
