/*
 * Converts between a preset's JSON and the hosted plug-in it names. Reading starts from the whole
 * preset state and looks up the nested object, while toJson builds only that inner object, which
 * the caller stores under the key.
 */
#include "HostedPluginInPreset.h"

namespace brantel
{
namespace
{
    juce::String textMember (const nlohmann::json& object, const juce::String& key)
    {
        const auto it = object.find (key.toStdString());
        // get_ref throws on a value of another type, so a missing or non-string member returns
        // empty text before it is reached.
        if (it == object.end() || ! it->is_string())
            return {};
        return juce::String::fromUTF8 (it->get_ref<const std::string&>().c_str());
    }
} // namespace

HostedPluginInPreset HostedPluginInPreset::from (const nlohmann::json& presetState)
{
    HostedPluginInPreset result;
    if (! presetState.is_object())
        return result;

    const auto hosted = presetState.find (key.toStdString());
    if (hosted != presetState.end() && hosted->is_object())
    {
        result.fileOrIdentifier = textMember (*hosted, fileOrIdentifierKey);
        result.state = textMember (*hosted, stateKey);
    }
    return result;
}

nlohmann::json HostedPluginInPreset::toJson() const
{
    nlohmann::json hosted { { fileOrIdentifierKey.toStdString(), fileOrIdentifier.toStdString() } };
    if (state.has_value())
        hosted[stateKey.toStdString()] = state->toStdString();
    return hosted;
}

} // namespace brantel
