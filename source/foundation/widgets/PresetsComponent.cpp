/*
 * Draws a bar with previous and next buttons around the current preset's name, and turns clicks
 * and menu choices into calls on the preset library and the file interface. The library's
 * broadcasts lead back to updatePresetName, so the shown name follows the library. Naming takes
 * two steps: askForName stores what to do with the name and shows the text editor, then
 * confirmPresetName uses it or hideNameEditor drops it. Menus, file choosers and questions answer
 * later, so their callbacks hold a SafePointer and do nothing once the bar is gone.
 */
#include "PresetsComponent.h"

namespace brantel::foundation::presets::frontend
{
namespace
{
    bool isSamePreset (const Preset& a, const Preset& b)
    {
        // Equality alone is not enough here: two presets that compare equal but come from
        // different files count as different.
        return a == b && a.file == b.file;
    }
} // namespace

PresetsComponent::PresetsComponent (PresetLibrary& manager, FileInterface& files)
    : presetManager (manager), fileInterface (files)
{
    setColour (backgroundColourID, juce::Colours::transparentBlack);
    setColour (textColourID, juce::Colours::white);
    setColour (textHighlightColourID, juce::Colours::white.withAlpha (0.1f));

    presetNameDisplay.setJustificationType (juce::Justification::centred);
    // Lets clicks and hovering pass through the label to the bar, whose own mouse methods open the
    // menu and draw the highlight.
    presetNameDisplay.setInterceptsMouseClicks (false, false);
    presetNameDisplay.setColour (juce::Label::textColourId, findColour (textColourID));
    addAndMakeVisible (presetNameDisplay);

    prevPresetButton.onClick = [this] { goToPreviousPreset(); };
    nextPresetButton.onClick = [this] { goToNextPreset(); };
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);

    presetNameEditor.setMultiLine (false);
    presetNameEditor.setJustification (juce::Justification::centred);
    presetNameEditor.setSelectAllWhenFocused (true);
    presetNameEditor.onReturnKey = [this] { confirmPresetName(); };
    presetNameEditor.onEscapeKey = [this] { hideNameEditor(); };
    presetNameEditor.onFocusLost = [this] { hideNameEditor(); };
    // Added hidden; askForName shows it in the label's place.
    addChildComponent (presetNameEditor);

    // The state is handed over before the name is known, so it travels with the question and is
    // saved as it was at that moment.
    fileInterface.savePresetCallback = [safe = SafePointer<PresetsComponent> (this)] (nlohmann::json state)
    {
        if (safe != nullptr)
            safe->askForPresetName (std::move (state));
    };

    // A box may outlive the bar (the editor closes while it is open): its answer is then dropped.
    originalQuestion = fileInterface.askOkCancel;
    askUser = originalQuestion;
    fileInterface.askOkCancel = [safe = SafePointer<PresetsComponent> (this)] (const juce::String& title,
                                                                              const juce::String& message,
                                                                              std::function<void (bool)> onAnswer)
    {
        // The request ends here without onAnswer being called, so the asker gets neither a yes nor
        // a no.
        if (safe == nullptr || safe->askUser == nullptr)
            return;
        safe->askUser (title, message, [safe, onAnswer = std::move (onAnswer)] (bool ok)
                       {
                           if (safe != nullptr && onAnswer != nullptr)
                               onAnswer (ok);
                       });
    };

    // These callbacks capture the bar unguarded, so the connections must not outlast it.
    connections += presetManager.presetLoadedBroadcaster.connect ([this] { updatePresetName(); });
    connections += presetManager.presetDirtyStatusBroadcaster.connect ([this] { updatePresetName(); });
    connections += presetManager.presetListUpdatedBroadcaster.connect ([this] { updatePresetName(); });
    // Shows a preset that was already loaded before the bar was made, for which no broadcast will
    // come.
    updatePresetName();
}

PresetsComponent::~PresetsComponent()
{
    // The file interface is only referenced and may live on, so the bar's hooks are taken out and
    // the question function it found is put back.
    fileInterface.savePresetCallback = nullptr;
    fileInterface.askOkCancel = originalQuestion;
}

void PresetsComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourID));

    if (mouseOverName)
    {
        g.setColour (findColour (textHighlightColourID));
        g.fillRect (presetNameDisplay.getBounds());
    }
}

void PresetsComponent::resized()
{
    auto area = getLocalBounds();
    // Each button is a square as wide as the bar is high: at 200 by 24, the name gets the 152
    // pixels between them, and the editor covers exactly the same area.
    prevPresetButton.setBounds (area.removeFromLeft (getHeight()));
    nextPresetButton.setBounds (area.removeFromRight (getHeight()));
    presetNameDisplay.setBounds (area);
    presetNameEditor.setBounds (area);
}

void PresetsComponent::colourChanged()
{
    // The label has its own colour setting, so a new text colour has to be passed on to it.
    presetNameDisplay.setColour (juce::Label::textColourId, findColour (textColourID));
    repaint();
}

void PresetsComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag that happens to end over the name is not a click and opens nothing.
    if (presetNameDisplay.getBounds().contains (e.getEventRelativeTo (this).getPosition()) && e.mouseWasClicked())
        showPresetMenu();
}

void PresetsComponent::mouseEnter (const juce::MouseEvent&)
{
    // The buttons fill both ends and take their own mouse events, so a pointer over the bar itself
    // is over the name.
    mouseOverName = true;
    repaint();
}

void PresetsComponent::mouseExit (const juce::MouseEvent&)
{
    mouseOverName = false;
    repaint();
}

void PresetsComponent::updatePresetName()
{
    const auto* current = presetManager.getCurrentPreset();
    juce::String text;
    // With no current preset the text stays empty, which also clears a name shown earlier.
    if (current != nullptr)
        text = current->name + (presetManager.getIsDirty() ? dirtyMark : juce::String());
    presetNameDisplay.setText (text, juce::dontSendNotification);
}

const Preset* PresetsComponent::findListedCurrentPreset() const
{
    const auto* current = presetManager.getCurrentPreset();
    if (current == nullptr)
        return nullptr;
    // Returns the tree's own entry rather than the library's current preset, so callers can match
    // it by address against other entries. It is null when the current preset is not in the list.
    return presetManager.getPresetTree().find ([current] (const Preset& p) { return isSamePreset (p, *current); });
}

bool PresetsComponent::canEditCurrentPreset() const
{
    const auto* current = presetManager.getCurrentPreset();
    // Without a file there is nothing to overwrite, rename or delete.
    if (current == nullptr || current->file == juce::File())
        return false;

    // A preset loaded from a file elsewhere is not listed, but it is the user's.
    const auto* listed = findListedCurrentPreset();
    return listed == nullptr || presetManager.getPresetTree().isUserPreset (*listed);
}

void PresetsComponent::step (int delta)
{
    const auto presets = presetManager.getPresetTree().getPresetsInOrder();
    if (presets.empty())
        return;

    const auto count = static_cast<int> (presets.size());
    const auto* listed = findListedCurrentPreset();
    // Compares addresses, so it depends on the ordered list pointing at the same entries that the
    // tree's find returns.
    const auto it = std::find (presets.begin(), presets.end(), listed);

    int index = 0;
    // With no listed preset to start from, next begins at the first preset and previous at the
    // last.
    if (listed == nullptr || it == presets.end())
        index = delta > 0 ? 0 : count - 1;
    else
        index = ((static_cast<int> (std::distance (presets.begin(), it)) + delta) % count + count) % count;

    presetManager.loadPreset (*presets[static_cast<size_t> (index)]);
}

juce::PopupMenu PresetsComponent::createPresetMenu()
{
    juce::PopupMenu menu;
    const SafePointer<PresetsComponent> safe (this);
    const auto* listedCurrent = findListedCurrentPreset();

    for (const auto& group : presetManager.getPresetTree().getGroups())
    {
        if (group.name.isNotEmpty())
            menu.addSectionHeader (group.name);

        for (const auto* preset : group.presets)
        {
            juce::PopupMenu::Item item (preset->name);
            // When the current preset is not listed this compares with null, so no item is ticked.
            item.setTicked (preset == listedCurrent);
            // A copy: the list may be rescanned while the menu is open.
            item.setAction ([safe, copy = *preset]
                            {
                                if (safe != nullptr)
                                    safe->presetManager.loadPreset (copy);
                            });
            menu.addItem (std::move (item));
        }
    }

    // Settled once, when the menu is built; the three actions it enables check again when they
    // run, as the current preset may change while the menu is open.
    const auto editable = canEditCurrentPreset();
    // Wraps a member function as a menu action that does nothing if the bar has gone by the time
    // the item is chosen.
    const auto run = [safe] (void (PresetsComponent::*action)())
    {
        return [safe, action]
        {
            if (safe != nullptr)
                (safe.getComponent()->*action)();
        };
    };

    menu.addSeparator();
    menu.addItem ("Save Preset As...", run (&PresetsComponent::saveNewPreset));
    menu.addItem ("Resave Preset", editable, false, run (&PresetsComponent::resaveCurrentPreset));
    menu.addItem ("Rename Preset...", editable, false, run (&PresetsComponent::renameCurrentPreset));
    menu.addItem ("Delete Preset...", editable, false, run (&PresetsComponent::deleteCurrentPreset));
    menu.addSeparator();
    menu.addItem ("Copy Preset", run (&PresetsComponent::copyCurrentPreset));
    menu.addItem ("Paste Preset", run (&PresetsComponent::pastePreset));
    menu.addSeparator();
    menu.addItem ("Load Preset From File...", run (&PresetsComponent::chooseFileToLoad));
    menu.addItem ("Choose User Preset Folder...", run (&PresetsComponent::chooseUserPresetsFolder));
    menu.addItem ("Show User Preset Folder", run (&PresetsComponent::showUserPresetsFolder));
    return menu;
}

void PresetsComponent::showPresetMenu()
{
    // Returns at once; the chosen item's action runs later from the message loop.
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetNameDisplay));
}

void PresetsComponent::saveNewPreset()
{
    fileInterface.savePreset();
}

void PresetsComponent::resaveCurrentPreset()
{
    if (canEditCurrentPreset())
        fileInterface.resaveCurrentPreset();
}

void PresetsComponent::renameCurrentPreset()
{
    if (! canEditCurrentPreset())
        return;

    // The check above has ruled out a null current preset. Capturing this is enough, since the bar
    // itself stores the callback.
    askForName (presetManager.getCurrentPreset()->name,
                [this] (const juce::String& name) { fileInterface.renameCurrentPreset (name); });
}

void PresetsComponent::deleteCurrentPreset()
{
    if (canEditCurrentPreset())
        fileInterface.deleteCurrentPreset();
}

void PresetsComponent::copyCurrentPreset()
{
    fileInterface.copyCurrentPreset();
}

void PresetsComponent::pastePreset()
{
    fileInterface.pastePreset();
}

void PresetsComponent::askForPresetName (nlohmann::json state)
{
    askForName (defaultNewPresetName,
                [this, state = std::move (state)] (const juce::String& name) { fileInterface.saveUserPreset (name, state); });
}

void PresetsComponent::askForName (const juce::String& prefill, std::function<void (const juce::String&)> onConfirmed)
{
    // Replaces any question still pending, whose callback is then never called.
    nameConfirmed = std::move (onConfirmed);
    presetNameDisplay.setVisible (false);
    presetNameEditor.setText (prefill, false);
    presetNameEditor.setVisible (true);
    presetNameEditor.selectAll();
    // A component that is not on screen cannot take the keyboard focus, and JUCE asserts if it is
    // asked to.
    if (presetNameEditor.isShowing())
        presetNameEditor.grabKeyboardFocus();
}

void PresetsComponent::confirmPresetName()
{
    const auto name = presetNameEditor.getText().trim();
    // Taken out first, because hideNameEditor clears the member. Calling it only after the editor
    // is hidden also lets the callback open a new question without having it closed again.
    auto confirmed = std::move (nameConfirmed);
    hideNameEditor();

    // A name of nothing but spaces is empty after trimming: the editor closes as if cancelled.
    if (name.isNotEmpty() && confirmed != nullptr)
        confirmed (name);
}

void PresetsComponent::hideNameEditor()
{
    // Hiding a focused editor can lead back here through onFocusLost; a second pass changes
    // nothing.
    nameConfirmed = nullptr;
    presetNameEditor.setVisible (false);
    presetNameDisplay.setVisible (true);
}

void PresetsComponent::chooseFileToLoad()
{
    // Kept in a member because the chooser must stay alive until its asynchronous callback has
    // run. Both choosers share it, so opening one replaces the other.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Preset From File",
                                                      presetManager.getUserPresetFolder(),
                                                      "*" + presetManager.getPresetExtension());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = SafePointer<PresetsComponent> (this)] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();
                                  // Cancelling the dialog yields an empty File, which leaves
                                  // everything as it was.
                                  if (safe != nullptr && file != juce::File())
                                      safe->fileInterface.loadPresetFromFile (file);
                              });
}

void PresetsComponent::chooseUserPresetsFolder()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Choose User Preset Folder", presetManager.getUserPresetFolder());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safe = SafePointer<PresetsComponent> (this)] (const juce::FileChooser& chooser)
                              {
                                  const auto folder = chooser.getResult();
                                  if (safe != nullptr && folder != juce::File())
                                      safe->fileInterface.chooseUserPresetsFolder (folder);
                              });
}

void PresetsComponent::showUserPresetsFolder()
{
    const auto folder = presetManager.getUserPresetFolder();
    // A folder that does not exist, perhaps because it was moved or deleted, opens nothing.
    if (folder.isDirectory())
        folder.startAsProcess();
}

} // namespace brantel::foundation::presets::frontend
