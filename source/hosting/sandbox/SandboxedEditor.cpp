/*
 * Shows a plug-in's editor that lives in the child process by embedding the child's window in this
 * component. The constructor asks the instance to open the editor and the destructor has it
 * closed. Sizes flow both ways: the child's reports and the embedded window resize this component,
 * and resized fits the window to it again.
 */
#include "SandboxedEditor.h"

#include "SandboxedPluginInstance.h"

namespace brantel::sandbox
{
namespace
{
    // The size shown until the child says how large the plug-in's editor is.
    constexpr int initialWidth = 400;
    constexpr int initialHeight = 300;

    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
} // namespace

SandboxedEditor::SandboxedEditor (SandboxedPluginInstance& p)
    : AudioProcessorEditor (p),
      instance (p)
{
    setOpaque (true);
    setSize (initialWidth, initialHeight);

    // Captures this, so the destructor clears it before anything else goes.
    instance.onEditorResized = [this] (int width, int height)
    {
        if (width > 0 && height > 0)
            setSize (width, height);
    };
    int width = 0, height = 0;
    unsigned long editorWindow = 0;
    opened = instance.openEditor (hasDisplay(), width, height, editorWindow);
    if (opened && width > 0 && height > 0)
        setSize (width, height);

   #if JUCE_LINUX || JUCE_BSD
    // The child's window comes into ours; the plug-in's own resizing resizes us.
    if (opened && editorWindow != 0)
    {
        embedded = std::make_unique<juce::XEmbedComponent> (editorWindow, true, true);
        addAndMakeVisible (*embedded);
        // The earlier setSize calls ran before the window was embedded, so it is laid out once by
        // hand.
        resized();
    }
   #endif
}

SandboxedEditor::~SandboxedEditor()
{
    instance.onEditorResized = nullptr;
    instance.closeEditor();
   #if JUCE_LINUX || JUCE_BSD
    embedded.reset();
   #endif
}

void SandboxedEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void SandboxedEditor::resized()
{
   #if JUCE_LINUX || JUCE_BSD
    if (embedded != nullptr)
    {
        embedded->setBounds (getLocalBounds());
        embedded->updateEmbeddedBounds();
    }
   #endif
}

// Setting the size leads back to resized, which gives the child the size it already has, so the
// exchange settles. Empty sizes are ignored so that the editor does not collapse.
void SandboxedEditor::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr && child->getWidth() > 0 && child->getHeight() > 0)
        setSize (child->getWidth(), child->getHeight());
}

} // namespace brantel::sandbox
