#include "EditorController.h"

#include "PluginEditor.h"

namespace brantel
{
EditorController::EditorController (PluginEditor& owner)
    : editor (&owner)
{
    auto& loader = editor->pluginLoader;
    loader.openButton.onClick = [this]
    {
        auto node = editor->pluginProcessor.getHostedNode();
        if (auto* instance = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr)
        {
            if (editor->pluginWindow.getContentComponent() == nullptr)
                editor->hostedPluginChanged (instance);
            showPluginWindow();
        }
        else
        {
            editor->pluginLoader.onOpenPlugin();
        }
    };
    loader.deactivateButton.onClick = [this]
    {
        editor->closeHostedPlugin();
        showPluginWindow();
    };
    editor->toolbar.getPluginsButton().onClick = [this] { showBrowserColumn (true); };
    loader.closeButton.onClick = [this] { showBrowserColumn (false); };

    for (auto* button : listenedButtons())
        button->addListener (this);

    onOffPlugin();
    onOffAutoGain();
    onOffAutoGain();

    startTimer (restoreDelayMs);
}

EditorController::~EditorController()
{
    for (auto* button : listenedButtons())
        button->removeListener (this);
    stopTimer();

    auto& loader = editor->pluginLoader;
    for (auto* button : { &loader.openButton, &loader.deactivateButton, &loader.closeButton, &editor->toolbar.getPluginsButton() })
        button->onClick = nullptr;
}

std::vector<juce::Button*> EditorController::listenedButtons() const
{
    auto& harmonics = editor->harmonicsPanel;
    auto& type = harmonics.getAutoGainTypeSelector();
    return { &editor->toolbar.getPowerButton(), &harmonics.getHarmonicsButton(), &harmonics.getAutoGainSwitch(),
             &type.getSustainButton(), &type.getTransientButton() };
}

void EditorController::buttonClicked (juce::Button* button)
{
    auto& harmonics = editor->harmonicsPanel;
    auto& type = harmonics.getAutoGainTypeSelector();

    if (button == &editor->toolbar.getPowerButton())
        onOffPlugin();
    else if (button == &harmonics.getHarmonicsButton() || button == &harmonics.getAutoGainSwitch())
        onOffAutoGain();
    else if (button == &type.getSustainButton() || button == &type.getTransientButton())
        updateSmoothingOptions();
}

void EditorController::onOffPlugin()
{
    const auto on = editor->toolbar.getPowerButton().getToggleState();
    for (auto* component : std::initializer_list<juce::Component*> { &editor->eqEditor, &editor->focusPanel, &editor->harmonicsPanel,
                                                                     &editor->mixPanel, &editor->pluginLoader,
                                                                     &editor->toolbar.getPluginsButton() })
        component->setEnabled (on);
}

void EditorController::onOffAutoGain()
{
    updateSmoothingOptions();

    auto& harmonics = editor->harmonicsPanel;
    const auto saturationOn = harmonics.getHarmonicsButton().getToggleState();
    const auto autoGainOn = harmonics.getAutoGainSwitch().getToggleState();

    harmonics.getAutoGainTypeSelector().setEnabled (autoGainOn);
    harmonics.getAutoGainCaption().setEnabled (saturationOn);
    harmonics.getAutoGainSwitch().setEnabled (saturationOn);
}

void EditorController::updateSmoothingOptions()
{
    auto& harmonics = editor->harmonicsPanel;
    harmonics.getSmoothingSelector().setEnabled (harmonics.getAutoGainSwitch().getToggleState()
                                                 && harmonics.getAutoGainTypeSelector().getSustainButton().getToggleState());
}

void EditorController::timerCallback()
{
    if (editor == nullptr)
        return;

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
    auto& loader = editor->pluginLoader;
    for (auto* button : { &loader.openButton, &loader.deactivateButton, &loader.closeButton })
        button->setVisible (shouldShow);
    editor->toolbar.getPluginsButton().setVisible (! shouldShow);
    editor->resized();
}

void EditorController::showPluginWindow()
{
    auto& window = editor->pluginWindow;
    window.setAlwaysOnTop (true);
    window.setVisible (true);
    window.toFront (true);
}

} // namespace brantel
