#include "PresetFileInterface.h"

#include "processor/PluginProcessor.h"

namespace brantel
{
namespace
{
    juce::String textMember (const nlohmann::json& object, const char* key)
    {
        const auto it = object.find (key);
        if (it == object.end() || ! it->is_string())
            return {};
        return juce::String::fromUTF8 (it->get_ref<const std::string&>().c_str());
    }
} // namespace

PresetFileInterface::PresetFileInterface (PluginProcessor& p)
    : FileInterface (p.getPresetManager(), &p.getPresetManager().getSettingsInterface()),
      processor (p)
{
    presetLoadedConnection = presetManager.presetLoadedBroadcaster.connect ([this] { presetLoaded(); });
}

nlohmann::json PresetFileInterface::createHostedPluginState() const
{
    nlohmann::json hosted { { PluginNonParameterState::FILE_OR_IDENTIFIER.toStdString(), processor.getNonParams().fileOrIdentifier.get().toStdString() } };

    if (auto node = processor.getHostedNode(); node != nullptr)
    {
        if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()))
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            hosted[PluginNonParameterState::FILTER_STATE.toStdString()] = state.toBase64Encoding().toStdString();
        }
    }
    return hosted;
}

nlohmann::json PresetFileInterface::createPresetState() const
{
    auto state = presetManager.savePresetState();
    state[PluginNonParameterState::HOSTED_PLUGIN.toStdString()] = createHostedPluginState();
    return state;
}

void PresetFileInterface::savePreset()
{
    if (savePresetCallback != nullptr)
        savePresetCallback (createPresetState());
}

void PresetFileInterface::resaveCurrentPreset()
{
    resaveCurrentPresetWith (createPresetState());
}

void PresetFileInterface::presetLoaded()
{
    const auto* current = presetManager.getCurrentPreset();
    if (current == nullptr || hostedPluginCallback == nullptr)
        return;

    // A restored session names its own hosted plug-in and state in the same block; the preset
    // it was last using must not replace them.
    if (processor.getState().isRestoring())
        return;

    const auto hosted = hostedPluginIn (current->state);
    hostedPluginCallback (hosted.fileOrIdentifier, hosted.state);
}

PresetFileInterface::HostedPlugin PresetFileInterface::hostedPluginIn (const nlohmann::json& presetState)
{
    HostedPlugin result;
    if (! presetState.is_object())
        return result;

    const auto hosted = presetState.find (PluginNonParameterState::HOSTED_PLUGIN.toStdString());
    if (hosted != presetState.end() && hosted->is_object())
    {
        result.fileOrIdentifier = textMember (*hosted, PluginNonParameterState::FILE_OR_IDENTIFIER.toRawUTF8());
        result.state = textMember (*hosted, PluginNonParameterState::FILTER_STATE.toRawUTF8());
    }
    return result;
}

} // namespace brantel
