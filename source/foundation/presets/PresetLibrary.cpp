/*
 * Keeps the list of presets in a tree, holds the selected one in currentPreset and writes its
 * values to the parameters. Selecting a preset sets currentPreset, whose change broadcast runs
 * applyCurrentPreset, which in turn calls loadPresetState. The loading flag is up while values are
 * written, so that the parameter listeners do not report them as the user's edits through
 * markDirty. Preset values are written with the parameter write mutex held. Saving, renaming and
 * deleting change the disk first and touch the list only once that has worked.
 */
#include "PresetLibrary.h"

#include "foundation/state/AtomicFile.h"

namespace brantel::foundation::presets
{
namespace
{
    // A value of the wrong kind is treated like a missing one by loadPresetState: a bool parameter
    // stored as 1 instead of true goes to its default.
    bool hasUsableType (const juce::RangedAudioParameter& param, const nlohmann::json& value)
    {
        if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
            return value.is_boolean();
        return value.is_number();
    }
} // namespace

PresetLibrary::PresetLibrary (PluginStateBase& state,
                              juce::AudioProcessor& audioProcessor,
                              juce::String presetFileExtension,
                              juce::String pluginName,
                              juce::String pluginVersion)
    : pluginState (state),
      processor (audioProcessor),
      extension (std::move (presetFileExtension)),
      plugin (std::move (pluginName)),
      version (std::move (pluginVersion)),
      currentPreset (presetStateName, [this] (const nlohmann::json& json) { return readPresetOfStateBlock (json); })
{
    pluginState.getNonParameterState().addStateValues ({ &currentPreset, &isDirty });

    pluginState.getParameterHolder().doForAllParameters (
        [this] (juce::RangedAudioParameter& param, size_t)
        {
            connections += pluginState.getParameterListeners().addParameterListener (param,
                                                                                      ParameterListenerThread::MessageThread,
                                                                                      [this, &param] { parameterChanged (param); });
        });

    // Changes of the flag during a load are held back here; applyCurrentPreset and
    // applyWithSelection announce them themselves, once the values are in place.
    connections += isDirty.changeBroadcaster.connect (
        [this] (const bool&)
        {
            if (! loading)
                presetDirtyStatusBroadcaster();
        });
    connections += currentPreset.changeBroadcaster.connect ([this] { applyCurrentPreset(); });
}

PresetLibrary::~PresetLibrary()
{
    // Both values are members of this object, so the plug-in state has to let go of them before
    // they are destroyed.
    pluginState.getNonParameterState().removeStateValues ({ &currentPreset, &isDirty });
}

void PresetLibrary::parameterChanged (const juce::RangedAudioParameter& param)
{
    // Parameters are matched by address, so ignoreForDirtyFlag must be given the very object that
    // the listeners were connected to.
    if (std::find (ignoredForDirtyFlag.begin(), ignoredForDirtyFlag.end(), &param) != ignoredForDirtyFlag.end())
        return;
    markDirty();
}

void PresetLibrary::ignoreForDirtyFlag (const juce::RangedAudioParameter& param)
{
    ignoredForDirtyFlag.push_back (&param);
}

// Once the flag is set, further edits return early, so moving a control broadcasts the dirty
// status for its first change and not for each step.
void PresetLibrary::markDirty()
{
    // A state block carries its own dirty flag; the parameters it sets must not overrule it.
    if (loading || pluginState.isRestorePending() || isDirty.get())
        return;
    isDirty.set (true);
}

void PresetLibrary::addPresets (std::vector<Preset> presets, bool areUserPresets)
{
    for (auto& preset : presets)
        tree.add (std::move (preset), areUserPresets);
    presetListUpdatedBroadcaster();
}

void PresetLibrary::setDefaultPreset (const Preset& preset)
{
    // Keeps a pointer to the list's own copy, found by content without regard to its file. The
    // preset must therefore have been added before; otherwise the pointer is null and loading the
    // default does nothing.
    defaultPreset = tree.find ([&preset] (const Preset& p) { return p == preset; });
}

void PresetLibrary::loadDefaultPreset()
{
    if (defaultPreset != nullptr)
        loadPreset (*defaultPreset);
}

void PresetLibrary::loadInitialPreset()
{
    if (defaultPreset == nullptr)
        return;

    // On the thread that builds the plug-in: nothing else can reach it yet, no host listens to
    // its parameters, and the poll must not take the preset's own values for a user's edit.
    const std::lock_guard<std::recursive_mutex> lock (pluginState.getParameterWriteMutex());
    // A state that has already been restored takes precedence over the default preset.
    if (pluginState.hasRestoredState())
        return;

    // With initialising set, the broadcast from currentPreset.set makes applyCurrentPreset return
    // at once. That skips its broadcasts and the host notification, which is why the values are
    // written directly below. The listeners accept the current values last, because those must
    // already be the preset's.
    const juce::ScopedValueSetter<bool> initialisingNow (initialising, true);
    const juce::ScopedValueSetter<bool> loadingNow (loading, true);
    currentPreset.set (*defaultPreset);
    loadPresetState (defaultPreset->state);
    pluginState.getParameterListeners().acceptCurrentValues();
}

void PresetLibrary::loadPreset (const Preset& preset)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        currentPreset.set (preset);
        return;
    }

    // The preset is copied and the generation read at the time of queueing. If the generation is 4
    // then and a restore has made it 5 when the action runs, the preset is dropped.
    pluginState.getDeferredActions().queue ([this, preset, generation = pluginState.getRestoreGeneration()]
                                            {
                                                // A state restored since it was asked for has the last word.
                                                if (generation == pluginState.getRestoreGeneration())
                                                    currentPreset.set (preset);
                                            });
}

// True means that the file held a valid preset. Away from the message thread the preset has only
// been queued by then, and a restore may still supersede it.
bool PresetLibrary::loadPresetFromFile (const juce::File& file)
{
    auto preset = Preset::fromFile (file, plugin);
    if (! preset)
        return false;
    loadPreset (*preset);
    return true;
}

void PresetLibrary::loadUserPresetsFromFolder (const juce::File& folder)
{
    // The folder is remembered even when it does not exist; the list of user presets is then
    // simply empty.
    userPresetFolder = folder;
    tree.removeUserPresets();

    if (folder.isDirectory())
    {
        // Searches sub-folders too. Sorting makes the order independent of how the file system
        // lists its entries, and files that do not read as presets of this plug-in are skipped
        // without a message.
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*" + extension);
        files.sort();
        for (const auto& file : files)
            if (auto preset = Preset::fromFile (file, plugin))
                tree.add (std::move (*preset), true);
    }

    presetListUpdatedBroadcaster();
}

Preset PresetLibrary::createUserPreset (const juce::String& name, nlohmann::json state) const
{
    // Category and file stay empty; a caller that wants to keep a category sets it afterwards.
    Preset preset;
    preset.name = name;
    preset.vendor = userVendor;
    preset.pluginName = plugin;
    preset.version = version;
    preset.state = std::move (state);
    return preset;
}

juce::Result PresetLibrary::saveUserPreset (const juce::File& file, Preset preset)
{
    // Set before the bytes are made, because toJson writes this path into the file as
    // "preset_file".
    preset.file = file;
    const auto bytes = preset.toFileBytes();
    if (auto written = replaceFileAtomically (file, bytes.getData(), bytes.getSize()); written.failed())
        return written;

    // Saving over a listed preset replaces its entry; without this the list would show two presets
    // for one file.
    tree.removeUserPresetsInFile (file);
    const auto& listed = tree.add (std::move (preset), true);
    presetListUpdatedBroadcaster();
    // Selecting the saved preset leads to applyCurrentPreset, where the dirty flag is cleared.
    loadPreset (listed);
    return juce::Result::ok();
}

juce::Result PresetLibrary::renameUserPreset (const Preset& preset, const juce::String& newName, const juce::File& newFile)
{
    // Copied first: the preset may be the list's own copy, which goes below.
    const auto oldFile = preset.file;
    if (oldFile == juce::File() || ! oldFile.existsAsFile())
        return juce::Result::fail ("The preset has no file of its own.");

    // What the file holds now, not this instance's copy: another instance may have saved it
    // again since this one read it.
    auto onDisk = Preset::fromFile (oldFile, plugin);
    if (! onDisk.has_value())
        return juce::Result::fail ("The preset file could not be read: " + oldFile.getFullPathName());

    auto renamed = std::move (*onDisk);
    // Name and file both change before the bytes are made, so the new file describes itself and
    // not the old one.
    renamed.name = newName;
    renamed.file = newFile;
    const auto bytes = renamed.toFileBytes();
    if (auto written = replaceFileAtomically (newFile, bytes.getData(), bytes.getSize()); written.failed())
        return written;

    // The new file is complete before the old one goes, so a failed write leaves the old preset
    // untouched. When both are the same file it has just been rewritten and must not be deleted.
    // If the old file cannot be removed, the new one is taken away again to avoid two copies.
    if (newFile != oldFile && ! oldFile.deleteFile())
    {
        newFile.deleteFile();
        return juce::Result::fail ("The old file could not be removed: " + oldFile.getFullPathName());
    }

    // A preset loaded from a file outside the user folder is renamed where it is, and stays unlisted.
    const auto wasCurrent = currentPreset.get() != nullptr && currentPreset.get()->file == oldFile;
    // The number removed also tells whether the preset was listed. The second removal drops the
    // entry of a preset whose file has just been overwritten; when both files are the same it
    // finds nothing more.
    const auto wasListed = tree.removeUserPresetsInFile (oldFile) > 0;
    tree.removeUserPresetsInFile (newFile);
    if (wasListed)
        tree.add (renamed, true);
    // Replaced without applying, so edits not yet saved stay in the parameters.
    if (wasCurrent)
        currentPreset.replaceWithoutApplying (std::move (renamed));
    presetListUpdatedBroadcaster();
    return juce::Result::ok();
}

bool PresetLibrary::loadPresetFromText (const juce::String& text)
{
    auto preset = Preset::fromText (text, plugin);
    if (! preset)
        return false;
    loadPreset (*preset);
    return true;
}

bool PresetLibrary::deleteUserPreset (const Preset& preset)
{
    // Copied first: the preset may be the list's own copy, which goes below.
    const auto file = preset.file;
    // A preset without a file, a file that has gone and a deletion that fails all return false
    // with the list unchanged.
    if (file == juce::File() || ! file.existsAsFile() || ! file.deleteFile())
        return false;

    const auto wasCurrent = currentPreset.get() != nullptr && currentPreset.get()->file == file;
    tree.removeUserPresetsInFile (file);
    presetListUpdatedBroadcaster();

    // Without a default preset, the parameters and the current preset stay as they are.
    if (wasCurrent)
        loadDefaultPreset();
    return true;
}

nlohmann::json PresetLibrary::savePresetState() const
{
    auto state = nlohmann::json::object();
    pluginState.getParameterHolder().doForAllParameters (
        [&state] (juce::RangedAudioParameter& param, size_t)
        {
            // Values are stored under the parameter's ID, and loadPresetState looks them up by it.
            // Changing an ID makes existing presets fall back to the default for that parameter.
            state[param.getParameterID().toStdString()] = StateSerializer::parameterToJson (param);
        });
    return state;
}

void PresetLibrary::loadPresetState (const nlohmann::json& state)
{
    // Goes through the parameters and not the stored keys, so each parameter ends up with a stored
    // or a default value and nothing is left over from the previous preset. Keys that match no
    // parameter are ignored.
    pluginState.getParameterHolder().doForAllParameters (
        [&state] (juce::RangedAudioParameter& param, size_t)
        {
            const auto it = state.is_object() ? state.find (param.getParameterID().toStdString()) : state.end();
            if (it != state.end() && hasUsableType (param, *it))
                StateSerializer::applyToParameter (param, *it);
            else if (param.getValue() != param.getDefaultValue())
                resetToDefault (param);
        });
}

PresetLibrary::Selection PresetLibrary::getSelection() const
{
    const auto* preset = currentPreset.get();
    // The selection owns a copy of the preset, so it stays usable after the current preset or the
    // list changes.
    return { preset != nullptr ? std::make_shared<const Preset> (*preset) : nullptr, isDirty.get() };
}

// The mutex covers setValues alone and is released before the listeners run. The dirty flag is set
// last, so the selection's own flag is what stands. A selection without a preset leaves the
// current preset in place.
void PresetLibrary::applyWithSelection (const std::function<void()>& setValues, const Selection& selection)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedValueSetter<bool> loadingNow (loading, true);
        {
            const std::lock_guard<std::recursive_mutex> lock (pluginState.getParameterWriteMutex());
            setValues();
        }
        // Heard now, while loading, so the poll does not take these values for a new edit.
        pluginState.getParameterListeners().updateBroadcastersFromMessageThread();

        if (selection.preset != nullptr)
            currentPreset.replaceWithoutApplying (*selection.preset);
        isDirty.set (selection.dirty);
    }
    // Sent after loading has ended, and sent even when the flag has kept its value.
    presetDirtyStatusBroadcaster();
}

std::optional<Preset> PresetLibrary::readPresetOfStateBlock (const nlohmann::json& json) const
{
    // fromJson returns a preset without a file, and it stays that way unless a listed one matches
    // below. Renaming and deleting then do nothing, and a re-save goes to the user folder.
    auto preset = Preset::fromJson (json, plugin);
    if (! preset)
        return std::nullopt;

    // The block names a file; it is used only when this program itself listed a preset read
    // from that very file, so a crafted block cannot aim a re-save or delete elsewhere.
    const auto declared = json.find ("preset_file");
    if (declared != json.end() && declared->is_string() && ! declared->get_ref<const std::string&>().empty())
    {
        const auto path = juce::String::fromUTF8 (declared->get_ref<const std::string&>().c_str());
        const auto* listed = tree.find (
            [&] (const Preset& p)
            {
                // The state is not compared, so a block still finds its file after the preset has
                // been saved again with other values.
                return p.file != juce::File() && p.file.getFullPathName() == path && p.name == preset->name
                       && p.vendor == preset->vendor && p.category == preset->category;
            });
        if (listed != nullptr)
            preset->file = listed->file;
    }
    return preset;
}

void PresetLibrary::applyCurrentPreset()
{
    const auto* preset = currentPreset.get();
    if (preset == nullptr || initialising)
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    if (! pluginState.isRestoring())
        presetAboutToApplyBroadcaster();

    // Stays set until the method returns, so the listeners updated below can hear the new values
    // without marking the preset as edited.
    const juce::ScopedValueSetter<bool> loadingNow (loading, true);

    // A state block names the preset it was using, but its own parameter values are the ones
    // that stand: they were applied before, and the preset's must never be heard.
    if (! pluginState.isRestoring())
    {
        const std::lock_guard<std::recursive_mutex> lock (pluginState.getParameterWriteMutex());
        loadPresetState (preset->state);
    }
    pluginState.getParameterListeners().updateBroadcastersFromMessageThread();

    if (isDirty.get())
    {
        isDirty.set (false);
        // Called explicitly because the connection made in the constructor stays silent while
        // loading is set.
        presetDirtyStatusBroadcaster();
    }

    presetLoadedBroadcaster();
    // The host is told of a program change for a restored preset as well as for one the user
    // picked.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

} // namespace brantel::foundation::presets
