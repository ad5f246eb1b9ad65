#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
class PluginEditor;

/**
    Keeps the editor's enabled states in step with its on/off buttons, shows and hides the
    plug-in browser column, and once, shortly after the editor opens, hosts the plug-in that
    the saved state names.

    The buttons it listens to are bound to parameters, so a change from the host, automation
    or a preset reaches it as a click too.
*/
class EditorController : public juce::Button::Listener,
                         public juce::Timer
{
public:
    static constexpr int restoreDelayMs = 100;

    explicit EditorController (PluginEditor& editor);
    ~EditorController() override;

    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

private:
    void onOffPlugin();
    void onOffAutoGain();
    void updateSmoothingOptions();
    void restoreGUIActivePlugin();

    void showBrowserColumn (bool shouldShow);
    void showPluginWindow();
    std::vector<juce::Button*> listenedButtons() const;

    PluginEditor* editor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorController)
};

} // namespace brantel
