#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brantel
{
/**
    What the plug-in window shows in place of an editor while the named plug-in is not
    available: not on the known list or failed to load (and where to find it again), or its
    process crashed or stopped responding (with Reload and Remove). Its settings are kept
    meanwhile, so nothing here can lose them.
*/
class UnavailablePluginNotice : public juce::Component
{
public:
    static constexpr int width = 380;
    static constexpr int height = 110;
    static constexpr int failedHeight = 150;

    /** A plug-in that failed while it ran offers to reload or remove it. */
    UnavailablePluginNotice (const juce::String& message, bool offersReload);

    void resized() override;

    juce::String getMessage() const { return message.getText(); }
    bool offersReload() const noexcept { return reloadButton.isVisible(); }

    juce::TextButton reloadButton { "Reload" };
    juce::TextButton removeButton { "Remove" };

private:
    juce::Label message, hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnavailablePluginNotice)
};

} // namespace brantel
