#pragma once

#include "EditorController.h"
#include "FootbarComponent.h"
#include "ParamFocusComponent.h"
#include "ParamHarmonicsComponent.h"
#include "ParamMixComponent.h"
#include "ToolbarComponent.h"
#include "eq/EQEditor.h"
#include "foundation/widgets/HostContextProvider.h"
#include "hosting/PluginDocumentWindow.h"
#include "hosting/PluginLoaderComponent.h"
#include "hosting/PluginManager.h"
#include "lnf/LookAndFeels.h"
#include "presets/PresetFileInterface.h"
#include "processor/PluginProcessor.h"

namespace brantel
{
/**
    The effect's editor: owns every editor component, lays them out at any size and keeps its
    own size in the plug-in state, so a host project or preset reopens it as it was.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public PluginManager::Listener
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Undo and redo: Ctrl+Z and Ctrl+Shift+Z (Cmd on macOS), Ctrl+Y as well. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Shows the hosted plug-in's own editor in the plug-in window; called by the plug-in
        manager whenever the hosted plug-in changed, and by OPEN. */
    void hostedPluginChanged (juce::AudioPluginInstance* instance) override;

    /** Hosts the named plug-in with the given state (as kept in "filterState"); another plug-in
        that is hosted is unloaded first, and the one already hosted takes the state. */
    void updateNewActivePlugin (const juce::String& fileOrIdentifier,
                                const juce::String& state,
                                PluginManager::Origin origin = PluginManager::Origin::user);

    /** Empties the plug-in window and unloads the hosted plug-in. */
    void closeHostedPlugin (PluginManager::Origin origin = PluginManager::Origin::user);

    /** The separate desktop window that shows the hosted plug-in's own editor. */
    PluginDocumentWindow& getPluginWindow() noexcept { return pluginWindow; }

    /** The parts the controller enables, shows and hides. */
    ToolbarComponent& getToolbar() noexcept { return toolbar; }
    FootbarComponent& getFootbar() noexcept { return footbar; }
    eq::EQEditor& getEQEditor() noexcept { return eqEditor; }
    ParamFocusComponent& getFocusPanel() noexcept { return focusPanel; }
    ParamHarmonicsComponent& getHarmonicsPanel() noexcept { return harmonicsPanel; }
    ParamMixComponent& getMixPanel() noexcept { return mixPanel; }
    PluginLoaderComponent& getPluginLoader() noexcept { return pluginLoader; }

    /** Width of the browser column at the right while it is shown. */
    static constexpr int browserWidth = 400;

private:
    bool isBrowserColumnShown() const;
    void showHostedPluginStatus();
    void replaceHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& state, PluginManager::Origin origin);

    // Declared first so that they outlive every component they style.
    lnf::GlobalLNF globalLNF;
    lnf::HidePluginListBtnLNF hidePluginListLNF;
    PluginProcessor& pluginProcessor;
    foundation::HostContextProvider hostContextProvider;

    PresetFileInterface presetFileInterface;
    ToolbarComponent toolbar;
    FootbarComponent footbar;
    eq::EQEditor eqEditor;
    ParamFocusComponent focusPanel;
    ParamHarmonicsComponent harmonicsPanel;
    ParamMixComponent mixPanel;
    PluginLoaderComponent pluginLoader;
    PluginDocumentWindow pluginWindow;

    foundation::ScopedConnectionList connections;
    std::unique_ptr<EditorController> controller;

    // The window's frames wake the message thread anyway; the process's timers (the display's
    // and the processor's) run on them rather than waking it again each on its own.
    juce::VBlankAttachment timersOnFrames { this, [] { foundation::MessageThreadTimer::runDueOnFrame(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace brantel
