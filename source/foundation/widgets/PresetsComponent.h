#pragma once

#include "foundation/presets/FileInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::foundation::presets::frontend
{
/**
    The preset bar: the current preset's name (marked while it has unsaved changes), arrows
    that step through the list in its order and wrap around, and a menu, opened by clicking
    the name, with the presets by group and the file actions.

    Factory presets cannot be re-saved, renamed or deleted. Every question and file dialog is
    asynchronous; an answer that arrives after the bar is gone is dropped.
*/
class PresetsComponent : public juce::Component
{
public:
    enum ColourIDs
    {
        backgroundColourID = 0x2a51000, // behind the whole bar
        textColourID,                   // the preset name, where the look does not draw it itself
        textHighlightColourID,          // behind the name while the mouse is over it
    };

    /** Appended to the name while the current preset has unsaved changes. */
    static inline const juce::String dirtyMark { "*" };
    static inline const juce::String defaultNewPresetName { "Preset" };

    PresetsComponent (PresetLibrary& manager, FileInterface& fileInterface);
    ~PresetsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** The presets by group, the current one ticked, then the file actions. */
    juce::PopupMenu createPresetMenu();
    void showPresetMenu();

    void goToPreviousPreset() { step (-1); }
    void goToNextPreset() { step (1); }

    /** Asks for a name in the name field; Enter saves under it, Escape gives up. */
    void saveNewPreset();
    void resaveCurrentPreset();
    /** Asks for the new name in the name field, prefilled with the current one; Enter renames. */
    void renameCurrentPreset();
    void deleteCurrentPreset();
    void copyCurrentPreset();
    void pastePreset();
    void chooseFileToLoad();
    void chooseUserPresetsFolder();
    void showUserPresetsFolder();

    /** Whether the current preset is one the user may overwrite or delete. */
    bool canEditCurrentPreset() const;

    /**
        Shows an OK/Cancel question: the file interface's own box unless replaced. The answer
        reaches the file interface only while this bar exists.
    */
    FileInterface::OkCancelQuestion askUser;

    juce::Label& getNameDisplay() noexcept { return presetNameDisplay; }
    juce::TextEditor& getNameEditor() noexcept { return presetNameEditor; }
    juce::DrawableButton& getPreviousButton() noexcept { return prevPresetButton; }
    juce::DrawableButton& getNextButton() noexcept { return nextPresetButton; }

protected:
    PresetLibrary& presetManager;
    FileInterface& fileInterface;

private:
    void step (int delta);
    void updatePresetName();
    void askForPresetName (nlohmann::json state);
    void askForName (const juce::String& prefill, std::function<void (const juce::String&)> onConfirmed);
    void confirmPresetName();
    void hideNameEditor();
    const Preset* findListedCurrentPreset() const;

    juce::Label presetNameDisplay;
    juce::DrawableButton prevPresetButton { "PreviousPreset", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton nextPresetButton { "NextPreset", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextEditor presetNameEditor;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // What Enter in the name field does with the name typed; nothing while the field is hidden.
    std::function<void (const juce::String&)> nameConfirmed;
    FileInterface::OkCancelQuestion originalQuestion;
    bool mouseOverName = false;

    ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComponent)
};

} // namespace brantel::foundation::presets::frontend
