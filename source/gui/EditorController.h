#pragma once

#include "foundation/state/Broadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
class PluginEditor;
class PluginProcessor;

/**
    Keeps the editor's enabled states in step with the power switch and saturation, shows and
    hides the plug-in browser column, and once, shortly after the editor opens, hides the
    column it opened with.

    It follows the parameters themselves, so a change from the host, automation or a preset
    reaches it just as a click does.
*/
class EditorController : public juce::Timer
{
public:
    static constexpr int restoreDelayMs = 100;

    EditorController (PluginEditor& editor, PluginProcessor& processor);
    ~EditorController() override;

    void timerCallback() override;

private:
    void onOffPlugin();
    void onOffAutoGain();
    void restoreGUIActivePlugin();

    void showBrowserColumn (bool shouldShow);
    void showPluginWindow();

    PluginEditor& editor;
    PluginProcessor& processor;
    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorController)
};

} // namespace brantel
