#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/**
    The desktop window that shows the hosted plug-in's own editor. It takes the size of the
    editor it holds; closing it only hides it, so the plug-in keeps running and OPEN shows the
    same editor again.
*/
class PluginDocumentWindow : public juce::DocumentWindow
{
public:
    PluginDocumentWindow();

    void visibilityChanged() override;
    void closeButtonPressed() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDocumentWindow)
};

} // namespace brantel
