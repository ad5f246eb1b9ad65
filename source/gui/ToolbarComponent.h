#pragma once

#include "foundation/state/ParameterListeners.h"
#include "foundation/widgets/PresetsComponent.h"
#include "lnf/LookAndFeels.h"
#include "presets/PresetFileInterface.h"

namespace brantel
{
/**
    The strip across the top of the editor: the power switch, the product title, the preset
    bar and "PLUGINS". While it exists, the hosted plug-in named by each preset loaded is
    handed to onPresetHostedPlugin.
*/
class ToolbarComponent : public juce::Component
{
public:
    /** The product name, drawn from two outlines: the outer words and the highlighted middle. */
    class TitleComponent : public juce::Component
    {
    public:
        TitleComponent();
        void paint (juce::Graphics& g) override;

    private:
        juce::Path outer, inner;
    };

    /** The preset bar with the editor's faces held for its look. */
    class PresetsComp : public foundation::presets::frontend::PresetsComponent
    {
    public:
        using PresetsComponent::PresetsComponent;

    private:
        SharedFonts fonts;
    };

    ToolbarComponent (foundation::BoolParameter& power,
                      foundation::ParameterListeners& listeners,
                      foundation::presets::PresetLibrary& presetManager,
                      PresetFileInterface& presetFileInterface);
    ~ToolbarComponent() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ImageButton& getPowerButton() noexcept { return powerButton; }
    juce::TextButton& getPluginsButton() noexcept { return pluginsButton; }
    TitleComponent& getTitle() noexcept { return title; }
    PresetsComp& getPresetsComp() noexcept { return presetsComp; }
    PresetFileInterface& getPresetFileInterface() noexcept { return presetFileInterface; }

private:
    void powerChanged();

    foundation::BoolParameter& power;
    lnf::PresetsCompLNF presetsLNF;
    lnf::ShowPluginListBtnLNF pluginsButtonLNF;
    TitleComponent title;
    juce::ImageButton powerButton;
    juce::TextButton pluginsButton { "PLUGINS" };
    std::unique_ptr<juce::ButtonParameterAttachment> powerAttachment;
    PresetFileInterface& presetFileInterface;
    PresetsComp presetsComp;

    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};

} // namespace brantel
