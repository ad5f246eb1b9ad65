/*
 * Wires the plug-in buttons to the hosted plug-in's window and the browser column, and greys out
 * parts of the editor by the power and saturation parameters. The constructor installs the
 * callbacks and listeners, applies both states once, then starts a timer whose single tick hides
 * the column. The callbacks capture this, so the destructor takes them back.
 */
#include "EditorController.h"

#include "PluginEditor.h"

namespace brantel
{
EditorController::EditorController (PluginEditor& owner, PluginProcessor& p)
    : editor (owner),
      processor (p)
{
    auto& loader = editor.getPluginLoader();
    loader.openButton.onClick = [this]
    {
        // A null node, or a processor that is not an AudioPluginInstance, leaves instance null and
        // falls through to the availability test.
        auto node = processor.getHostedNode();
        if (auto* instance = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr)
        {
            if (editor.getPluginWindow().getContentComponent() == nullptr)
                editor.hostedPluginChanged (instance);
            showPluginWindow();
        }
        else if (processor.getPluginManager().getAvailability() == PluginManager::Availability::unavailable)
        {
            // The window says which plug-in is missing, in place of its editor.
            showPluginWindow();
        }
        else
        {
            editor.getPluginLoader().onOpenPlugin();
        }
    };
    loader.deactivateButton.onClick = [this]
    {
        editor.closeHostedPlugin();
        showPluginWindow();
    };
    editor.getToolbar().getPluginsButton().onClick = [this] { showBrowserColumn (true); };
    loader.closeButton.onClick = [this] { showBrowserColumn (false); };
    loader.reloadButton.onClick = [this] { processor.getPluginManager().reloadHostedPlugin(); };

    auto& params = processor.getParams();
    auto& listeners = processor.getState().getParameterListeners();
    constexpr auto messageThread = foundation::ParameterListenerThread::MessageThread;
    // Both handlers change components, which belongs on the message thread, while a host may
    // change parameters from another.
    connections += listeners.addParameterListener (*params.power, messageThread, [this] { onOffPlugin(); });
    connections += listeners.addParameterListener (*params.harmonicOnOff, messageThread, [this] { onOffAutoGain(); });

    onOffPlugin();
    onOffAutoGain();

    startTimer (restoreDelayMs);
}

EditorController::~EditorController()
{
    connections.clear();
    stopTimer();

    // The buttons are not owned here, so one that outlived this object with its callback in place
    // would call through a dangling this.
    auto& loader = editor.getPluginLoader();
    for (auto* button : { &loader.openButton, &loader.deactivateButton, &loader.closeButton, &loader.reloadButton, &editor.getToolbar().getPluginsButton() })
        button->onClick = nullptr;
}

void EditorController::onOffPlugin()
{
    const auto on = processor.getParams().power->get();
    // JUCE counts a component as enabled only while its parents are, so disabling a panel also
    // greys its children without touching their own flags.
    for (auto* component : std::initializer_list<juce::Component*> { &editor.getEQEditor(), &editor.getFocusPanel(), &editor.getHarmonicsPanel(),
                                                                     &editor.getMixPanel(), &editor.getPluginLoader(),
                                                                     &editor.getToolbar().getPluginsButton() })
        component->setEnabled (on);
}

void EditorController::onOffAutoGain()
{
    // The automatic gain acts only while the saturators are on, so its switch is greyed out without them.
    const auto saturationOn = processor.getParams().harmonicOnOff->get();
    auto& harmonics = editor.getHarmonicsPanel();
    harmonics.getAutoGainCaption().setEnabled (saturationOn);
    harmonics.getAutoGainSwitch().setEnabled (saturationOn);
}

void EditorController::timerCallback()
{
    // JUCE timers repeat until stopped; without this the column would be hidden again every 100
    // ms, even after the user opened it.
    stopTimer();
    restoreGUIActivePlugin();
}

void EditorController::restoreGUIActivePlugin()
{
    // The hosted plug-in runs on as it is, whatever was last saved of it: reopening the editor
    // sends it nothing.
    showBrowserColumn (false);
}

void EditorController::showBrowserColumn (bool shouldShow)
{
    editor.getPluginLoader().showButtons (shouldShow);
    editor.getToolbar().getPluginsButton().setVisible (! shouldShow);
    // A visibility change alone does not lay the editor out again.
    editor.resized();
}

void EditorController::showPluginWindow()
{
    auto& window = editor.getPluginWindow();
    window.setAlwaysOnTop (true);
    window.setVisible (true);
    window.toFront (true);
}

} // namespace brantel
