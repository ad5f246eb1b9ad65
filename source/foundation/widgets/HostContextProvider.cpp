/*
 * Asks the editor's host context for a parameter's native menu and shows it at the mouse, doing
 * nothing when either is absent.
 */
#include "HostContextProvider.h"

namespace brantel::foundation
{
HostContextProvider::HostContextProvider (const juce::AudioProcessor& p, juce::AudioProcessorEditor& e)
    : processor (p), editor (e)
{
}

std::unique_ptr<juce::HostProvidedContextMenu> HostContextProvider::getContextMenuForParameter (const juce::RangedAudioParameter& param) const
{
    // The cast only satisfies the array's element type; the parameter is compared by address,
    // never changed.
    jassert (processor.getParameters().contains (const_cast<juce::RangedAudioParameter*> (&param)));
    if (auto* context = editor.getHostContext())
        return context->getContextMenuForParameter (&param);
    return nullptr;
}

void HostContextProvider::showParameterContextPopupMenu (const juce::RangedAudioParameter& param) const
{
    if (auto menu = getContextMenuForParameter (param))
        menu->showNativeMenu (editor.getMouseXYRelative());
}

} // namespace brantel::foundation
