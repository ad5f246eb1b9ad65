#include "PluginManager.h"

#include "HostedLayout.h"
#include "PluginFormats.h"
#include "ScanProtocol.h"
#include "ScanningProcess.h"
#include "sandbox/SandboxedPluginInstance.h"

namespace brantel
{
namespace
{
    constexpr auto pluginListKey = "pluginList";
    // The plug-ins the user keeps inside the effect's process, by file or identifier.
    constexpr auto inProcessKey = "pluginsInProcess";
    constexpr int retireCheckIntervalMs = 100;

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Cinderhold";
        options.filenameSuffix = ".props";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        // Beside the effect's other files in the user application-data folder (~/.config).
        options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                 .getChildFile ("Brantel/Cinderhold")
                                 .getFullPathName();
       #else
        options.folderName = "Brantel/Cinderhold";
       #endif
        return options;
    }

    bool canShowWindows()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
} // namespace

/** One alert at a time: replacing or destroying it dismisses the one showing. */
class PluginManager::LoadFailedAlert
{
public:
    explicit LoadFailedAlert (const juce::String& message)
        : window (std::make_unique<juce::AlertWindow> (loadFailedTitle, message, juce::MessageBoxIconType::WarningIcon))
    {
        window->addButton (TRANS ("OK"), 0, juce::KeyPress (juce::KeyPress::returnKey));
        window->enterModalState (true, juce::ModalCallbackFunction::create ([w = juce::Component::SafePointer<juce::AlertWindow> (window.get())] (int)
                                                                             {
                                                                                 if (w != nullptr)
                                                                                     w->setVisible (false);
                                                                             }),
                                 false);
    }

    ~LoadFailedAlert()
    {
        if (window != nullptr && window->isCurrentlyModal())
            window->exitModalState (0);
    }

private:
    std::unique_ptr<juce::AlertWindow> window;
};

PluginManager::PluginManager (HostedPluginSlot& owner)
    : slot (owner)
{
    appProperties.setStorageParameters (settingsOptions());
    hosting::addPluginFormats (formatManager);
    restoreKnownList();
    knownPluginList.setCustomScanner (std::make_unique<ScanningProcess> (knownPluginList));

    // Whoever sets the value directly still hosts through here; a state block's own values
    // are handed over whole when its restore ends (the processor calls setHostedPlugin).
    connections += slot.getHostedPluginValues().fileOrIdentifier.changeBroadcaster.connect (
        [this] (const juce::String&)
        {
            if (settingValues || slot.isRestoringState())
                return;
            slot.getDispatcher().postToMessageThread (
                [this]
                {
                    const auto nonParams = slot.getHostedPluginValues();
                    hostPlugin (nonParams.fileOrIdentifier.get(), nonParams.filterState.get(), Origin::preset, true);
                });
        });

    // Change listeners belong to the message thread; a host building the plug-in on another
    // thread must not wait for it (it may be waiting for this thread).
    slot.getDispatcher().callOnMessageThread ([this] { knownPluginList.addChangeListener (this); });
}

PluginManager::~PluginManager()
{
    stopTimer();
    knownPluginList.removeChangeListener (this);
    connections.clear();
    messageBox.reset();

    std::vector<juce::AudioProcessorGraph::Node::Ptr> remaining;
    {
        const std::lock_guard<std::mutex> lock (retiredMutex);
        remaining.swap (retiredNodes);
    }
    for (auto& node : remaining)
        node->getProcessor()->releaseResources();
}

void PluginManager::detachFromProcessor()
{
    connections.clear();

    // Removing a listener waits for a callback in flight on another thread, so none can reach
    // this manager or its processor afterwards.
    // A status from a plug-in in its own process comes through the processor's dispatcher,
    // which no longer runs anything once the processor is gone.
    if (auto* instance = hostedInstance.exchange (nullptr))
        instance->removeListener (this);
    const std::lock_guard<std::mutex> lock (retiredMutex);
    for (auto& node : retiredNodes)
        node->getProcessor()->removeListener (this);
}

juce::File PluginManager::getSettingsFile()
{
    return settingsOptions().getDefaultFile();
}

void PluginManager::restoreKnownList()
{
    auto* settings = appProperties.getUserSettings();
    if (settings == nullptr)
        return;

    if (const auto kept = juce::parseXML (settings->getValue (inProcessKey)))
        for (auto* child : kept->getChildWithTagNameIterator ("PLUGIN"))
            inProcess.addIfNotAlreadyThere (child->getStringAttribute ("id"));

    const auto xml = juce::parseXML (settings->getValue (pluginListKey));
    if (xml == nullptr)
        return;

    knownPluginList.clear();
    knownPluginList.clearBlacklistedFiles();

    if (! xml->getTagName().equalsIgnoreCase ("KNOWNPLUGINS"))
        return;

    std::vector<juce::PluginDescription> types;
    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("BLACKLISTED"))
        {
            knownPluginList.addToBlacklist (child->getStringAttribute ("id"));
            continue;
        }

        juce::PluginDescription description;
        if (description.loadFromXml (*child))
            types.push_back (std::move (description));
    }

    // The list puts each added type first, so adding from the back keeps the stored order
    // instead of reversing it at every start.
    for (auto it = types.rbegin(); it != types.rend(); ++it)
        knownPluginList.addType (*it);
}

void PluginManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &knownPluginList || ! savesKnownList)
        return;

    if (auto* settings = appProperties.getUserSettings())
    {
        if (const auto xml = knownPluginList.createXml())
            settings->setValue (pluginListKey, xml.get());
        settings->saveIfNeeded();
    }
}

void PluginManager::setHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& encodedState, Origin origin)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The plug-in that runs, asked for again with no state of its own (opened again from the
    // browser): nothing to change, and nothing for the host to record.
    if (encodedState.isEmpty() && fileOrIdentifier.isNotEmpty() && fileOrIdentifier == hostedIdentifier
        && hostedInstance.load() != nullptr && fileOrIdentifier == slot.getHostedPluginValues().fileOrIdentifier.get())
        return;

    auto nonParams = slot.getHostedPluginValues();
    const auto identifierChanged = fileOrIdentifier != nonParams.fileOrIdentifier.get();

    // Asked for again without a state (chosen in the browser once a scan found it), a plug-in
    // keeps the settings the values kept for it while it was missing or being created.
    auto state = encodedState;
    if (state.isEmpty() && fileOrIdentifier.isNotEmpty() && ! identifierChanged)
        state = nonParams.filterState.get();

    {
        const juce::ScopedValueSetter<bool> setting (settingValues, true);
        nonParams.filterState.set (state);
        nonParams.fileOrIdentifier.set (fileOrIdentifier);
    }
    hostPlugin (fileOrIdentifier, state, origin, identifierChanged);
}

void PluginManager::hostPlugin (const juce::String& fileOrIdentifier, const juce::String& encodedState, Origin origin, bool identifierChanged)
{
    auto changed = identifierChanged;

    // Any other plug-in leaves the graph before the named one is created: it must not go on
    // sounding where the values name another, nor lend its settings to a save meanwhile.
    if (fileOrIdentifier != hostedIdentifier)
        unloadHostedPlugin();

    // A creation of another plug-in still under way belongs to an older request from here on;
    // one of this plug-in goes on, and takes the state asked for now.
    if (fileOrIdentifier != creatingIdentifier)
    {
        ++latestRequest;
        creatingIdentifier.clear();
        creatingState.reset();
    }

    if (fileOrIdentifier.isEmpty())
    {
        setAvailability (Availability::none);
    }
    else if (hostedInstance.load() != nullptr)
    {
        changed = applyStateToHostedPlugin (encodedState) || changed;
    }
    else if (creatingIdentifier.isNotEmpty())
    {
        creatingState.reset();
        creatingState.fromBase64Encoding (encodedState);
    }
    else if (const auto description = knownPluginList.getTypeForFile (fileOrIdentifier))
    {
        creatingIdentifier = fileOrIdentifier;
        creatingState.fromBase64Encoding (encodedState);
        setAvailability (Availability::loading);
        setNewPlugin (*description);
    }
    else
    {
        setAvailability (Availability::unavailable);
    }

    // The host records the hosted plug-in's change with the session.
    if (! changed || origin == Origin::restore)
        return;
    slot.hostedPluginEdited (origin == Origin::user);
}

void PluginManager::unloadHostedPlugin()
{
    auto node = slot.getHostedNode();
    if (node == nullptr)
        return;

    hostedInstance = nullptr;
    hostedIdentifier.clear();
    {
        const std::lock_guard<std::mutex> lock (runningMutex);
        runningNode = nullptr;
        runningIdentifier.clear();
    }
    slot.setHostedNode (nullptr);
    // Deferred: updateGraph's final rebuild swaps in the rewired chain in one step.
    slot.getGraph().removeNode (node->nodeID, juce::AudioProcessorGraph::UpdateKind::async);
    slot.updateGraph();
    retire (std::move (node));
    notifyListeners();
}

bool PluginManager::applyStateToHostedPlugin (const juce::String& encodedState)
{
    // No state means the plug-in as it runs; only a new instance starts from its defaults.
    juce::MemoryBlock state;
    if (encodedState.isEmpty() || ! state.fromBase64Encoding (encodedState) || state.isEmpty())
        return false;

    auto node = slot.getHostedNode();
    if (node == nullptr)
        return false;

    auto* instance = node->getProcessor();
    ignoreHostedChangesForAMoment();
    // Under its callback lock, so no block runs it half set; a block meanwhile passes the
    // slot's input through.
    const juce::ScopedLock lock (instance->getCallbackLock());
    instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return true;
}

void PluginManager::ignoreHostedChangesForAMoment()
{
    // Plug-ins report the changes a new state makes at once or from their next message; both
    // come before the message posted here.
    ignoringHostedChanges.store (true);
    slot.getDispatcher().postToMessageThread ([this] { ignoringHostedChanges.store (false); });
}

void PluginManager::setNewPlugin (const juce::PluginDescription& description)
{
    // Before the first prepareToPlay (a restored standalone session), plug-ins are created at
    // a common default; the graph prepares them at the real settings when audio starts.
    const auto sampleRate = slot.getPlaybackRate() > 0.0 ? slot.getPlaybackRate() : 44100.0;
    const auto blockSize = slot.getPlaybackBlockSize() > 0 ? slot.getPlaybackBlockSize() : 512;

    // Runs on the message thread whenever creation ends; not at all once the processor is going.
    auto callback = [this, life = slot.getDispatcher().getLifetime(), identifier = description.fileOrIdentifier, request = latestRequest] (
                        std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
    {
        life->run ([&] { pluginCreated (std::move (instance), error, identifier, request); });
    };

    instanceCreator (description, sampleRate, blockSize, std::move (callback));
}

void PluginManager::createInProcess (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                     juce::AudioPluginFormat::PluginCreationCallback callback)
{
    for (auto* format : formatManager.getFormats())
    {
        if (format->getName() == description.pluginFormatName && format->fileMightContainThisPluginType (description.fileOrIdentifier))
        {
            format->createPluginInstanceAsync (description, sampleRate, blockSize, std::move (callback));
            return;
        }
    }

    juce::MessageManager::callAsync ([callback] { callback (nullptr, noFormatError); });
}

void PluginManager::createInItsOwnProcess (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                           juce::AudioPluginFormat::PluginCreationCallback callback)
{
   #if JUCE_LINUX || JUCE_BSD
    sandbox::SandboxedPluginInstance::create (scan::getProbehostExecutable(), description, sampleRate, blockSize,
                                              [callback] (std::unique_ptr<sandbox::SandboxedPluginInstance> instance, const juce::String& error)
                                              { callback (std::move (instance), error); });
   #else
    // Elsewhere the plug-in runs inside the effect (see the README on macOS).
    createInProcess (description, sampleRate, blockSize, std::move (callback));
   #endif
}

bool PluginManager::runsInProcess (const juce::String& fileOrIdentifier)
{
    return inProcess.contains (fileOrIdentifier);
}

void PluginManager::setRunsInProcess (const juce::String& fileOrIdentifier, bool shouldRunInProcess)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fileOrIdentifier.isEmpty() || runsInProcess (fileOrIdentifier) == shouldRunInProcess)
        return;

    if (shouldRunInProcess)
        inProcess.add (fileOrIdentifier);
    else
        inProcess.removeString (fileOrIdentifier);

    if (savesKnownList)
        if (auto* settings = appProperties.getUserSettings())
        {
            juce::XmlElement xml ("PLUGINSINPROCESS");
            for (const auto& id : inProcess)
                xml.createNewChildElement ("PLUGIN")->setAttribute ("id", id);
            settings->setValue (inProcessKey, &xml);
            settings->saveIfNeeded();
        }

    // The plug-in that runs goes where the user now wants it, with its settings.
    if (fileOrIdentifier == hostedIdentifier && hostedInstance.load() != nullptr)
    {
        const auto saved = getHostedPluginToSave();
        unloadHostedPlugin();
        hostPlugin (fileOrIdentifier, saved.state.value_or (juce::String()), Origin::restore, false);
    }
}

void PluginManager::watchHostedProcess (juce::AudioPluginInstance& instance)
{
    auto* sandboxed = dynamic_cast<sandbox::SandboxedPluginInstance*> (&instance);
    if (sandboxed == nullptr)
        return;

    sandboxed->setWaitsWithoutDeadline (waitsForEveryBlock);
    sandboxed->onStatusChanged = [this, sandboxed, life = slot.getDispatcher().getLifetime()] (sandbox::SandboxedPluginInstance::Status status)
    {
        life->run ([&]
        {
            if (hostedInstance.load() != sandboxed)
                return;

            using Status = sandbox::SandboxedPluginInstance::Status;
            if (status == Status::running)
            {
                setAvailability (Availability::running);
                notifyListeners();
            }
            else
            {
                setAvailability (status == Status::crashed ? Availability::crashed : Availability::stoppedResponding);
            }
        });
    };
}

void PluginManager::reloadHostedPlugin()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* sandboxed = dynamic_cast<sandbox::SandboxedPluginInstance*> (hostedInstance.load());
    if (sandboxed == nullptr || sandboxed->getStatus() == sandbox::SandboxedPluginInstance::Status::running)
        return;

    sandboxed->reload ([this, sandboxed, life = slot.getDispatcher().getLifetime()] (const juce::String& error)
    {
        life->run ([&]
        {
            if (error.isNotEmpty() && hostedInstance.load() == sandboxed)
                showLoadFailed (sandboxed->getName() + " could not be reloaded: " + error);
        });
    });
}

bool PluginManager::hostedPluginFailed() const noexcept
{
    const auto* sandboxed = dynamic_cast<const sandbox::SandboxedPluginInstance*> (hostedInstance.load());
    return sandboxed != nullptr && sandboxed->hasFailed();
}

void PluginManager::setWaitsForEveryBlock (bool shouldWait)
{
    JUCE_ASSERT_MESSAGE_THREAD
    waitsForEveryBlock = shouldWait;
    if (auto* sandboxed = dynamic_cast<sandbox::SandboxedPluginInstance*> (hostedInstance.load()))
        sandboxed->setWaitsWithoutDeadline (shouldWait);
}

void PluginManager::pluginCreated (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error, const juce::String& fileOrIdentifier, int request)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Asked for before the latest request: that one decides what is hosted.
    if (request != latestRequest)
        return;

    const auto state = std::exchange (creatingState, {});
    creatingIdentifier.clear();

    if (error.isNotEmpty() || instance == nullptr)
    {
        showLoadFailed (error.isNotEmpty() ? error : "the plug-in could not be created");
        setAvailability (Availability::unavailable);
        return;
    }

    // Everything that changes the instance happens before it joins the graph: the audio thread
    // only ever meets it fully set up. The layout comes first, as a host's would: some plug-ins
    // reset their state when their buses change.
    if (const auto refusal = hosting::negotiateLayout (*instance); refusal.isNotEmpty())
    {
        showLoadFailed (instance->getName() + " cannot be hosted: " + refusal);
        setAvailability (Availability::unavailable);
        return;
    }

    if (! state.isEmpty())
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    ignoreHostedChangesForAMoment();
    instance->addListener (this);
    watchHostedProcess (*instance);

    const auto sampleRate = slot.getPlaybackRate() > 0.0 ? slot.getPlaybackRate() : 44100.0;
    const auto blockSize = slot.getPlaybackBlockSize() > 0 ? slot.getPlaybackBlockSize() : 512;
    instance->setNonRealtime (nonRealtime.load());
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    auto* raw = instance.get();
    auto node = slot.getGraph().addNode (std::move (instance), {}, juce::AudioProcessorGraph::UpdateKind::async);
    if (node == nullptr)
        return;

    hostedInstance = raw;
    hostedIdentifier = fileOrIdentifier;
    {
        const std::lock_guard<std::mutex> lock (runningMutex);
        runningNode = node;
        runningIdentifier = fileOrIdentifier;
    }
    slot.setHostedNode (node);
    slot.updateGraph();
    setAvailability (Availability::running);
    notifyListeners();
}

void PluginManager::setAvailability (Availability newAvailability)
{
    const auto saysWhy = [] (Availability a)
    { return a == Availability::unavailable || a == Availability::crashed || a == Availability::stoppedResponding; };
    const auto old = std::exchange (availability, newAvailability);

    // Whoever shows the plug-in (or says why it is not there) hears of it going missing or
    // failing, and of the message going away again; a plug-in that arrives is announced with
    // its instance.
    if (old != newAvailability && (saysWhy (old) || saysWhy (newAvailability)) && newAvailability != Availability::running)
        notifyListeners();
}

juce::String PluginManager::getHostedPluginName()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* instance = hostedInstance.load())
        return instance->getName();

    const auto identifier = slot.getHostedPluginValues().fileOrIdentifier.get();
    if (identifier.isEmpty())
        return {};
    if (const auto description = knownPluginList.getTypeForFile (identifier))
        return description->name;
    return nameFromIdentifier (identifier);
}

juce::String PluginManager::nameFromIdentifier (const juce::String& fileOrIdentifier)
{
    // A path or a URI: its last part, without the extension a plug-in file or bundle carries.
    auto name = fileOrIdentifier.trimCharactersAtEnd ("/\\").fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    return name.isNotEmpty() ? name : fileOrIdentifier;
}

PluginManager::SavedPlugin PluginManager::getHostedPluginToSave()
{
    auto values = slot.getHostedPluginValues();

    // The two values are read as a pair: a restore on the message thread may replace both
    // between one read and the next.
    SavedPlugin saved;
    juce::String kept;
    for (;;)
    {
        saved.fileOrIdentifier = values.fileOrIdentifier.get();
        kept = values.filterState.get();
        if (values.fileOrIdentifier.get() == saved.fileOrIdentifier)
            break;
    }

    if (saved.fileOrIdentifier.isEmpty())
        return saved;

    juce::AudioProcessorGraph::Node::Ptr node;
    {
        const std::lock_guard<std::mutex> lock (runningMutex);
        if (runningIdentifier == saved.fileOrIdentifier)
            node = runningNode;
    }

    if (node != nullptr)
    {
        juce::MemoryBlock state;
        node->getProcessor()->getStateInformation (state);
        saved.state = state.toBase64Encoding();
    }
    else if (kept.isNotEmpty())
    {
        saved.state = kept;
    }
    return saved;
}

void PluginManager::setNonRealtime (bool isNonRealtime)
{
    nonRealtime.store (isNonRealtime);
}

void PluginManager::stopSavingKnownList()
{
    JUCE_ASSERT_MESSAGE_THREAD
    savesKnownList = false;
}

void PluginManager::releaseHostedPlugin()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // From the manager's own record: the processor it hosted in may be gone by now.
    juce::AudioProcessorGraph::Node::Ptr node;
    {
        const std::lock_guard<std::mutex> lock (runningMutex);
        node = runningNode;
    }
    if (node != nullptr)
        node->getProcessor()->releaseResources();
}

void PluginManager::notifyListeners()
{
    // Runs before a replaced or removed instance can be released (that waits for the timer),
    // so a listener showing that instance's editor can still delete it safely.
    auto node = slot.getHostedNode();
    auto* instance = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
    listeners.call ([instance] (Listener& l) { l.hostedPluginChanged (instance); });
}

void PluginManager::showLoadFailed (const juce::String& error)
{
    lastLoadError = error;
    messageBox.reset();

    // A process without a display (a headless render, a test) has nowhere to show it.
    if (canShowWindows())
        messageBox = std::make_unique<LoadFailedAlert> (error);
}

void PluginManager::retire (juce::AudioProcessorGraph::Node::Ptr node)
{
    const std::lock_guard<std::mutex> lock (retiredMutex);
    retiredNodes.push_back (std::move (node));
    if (! isTimerRunning())
        startTimer (retireCheckIntervalMs);
}

void PluginManager::timerCallback()
{
    // Once only this list holds a node, no render sequence can reach its processor any more.
    // They are released and deleted outside the lock, which their processors' teardown must not
    // meet.
    std::vector<juce::AudioProcessorGraph::Node::Ptr> done;
    {
        const std::lock_guard<std::mutex> lock (retiredMutex);
        for (auto it = retiredNodes.begin(); it != retiredNodes.end();)
        {
            if ((*it)->getReferenceCount() == 1)
            {
                done.push_back (std::move (*it));
                it = retiredNodes.erase (it);
            }
            else
            {
                ++it;
            }
        }
        if (retiredNodes.empty())
            stopTimer();
    }

    for (auto& node : done)
        node->getProcessor()->releaseResources();
}

void PluginManager::audioProcessorParameterChanged (juce::AudioProcessor* source, int, float)
{
    if (source == nullptr || source != hostedInstance.load())
        return;

    hostedPluginChangedState();
}

void PluginManager::audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details)
{
    if (source == nullptr || source != hostedInstance.load())
        return;

    if (details.latencyChanged)
        slot.hostedLatencyChanged (source);

    hostedPluginChangedState();
}

void PluginManager::hostedPluginChangedState()
{
    if (ignoringHostedChanges.load())
        return;

    // The counter step tells the host through its parameter notification, which takes JUCE's
    // listener lock and calls into the host: from any other thread (a hosted plug-in may
    // report on the audio thread) it waits for the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        userChangedHostedPlugin();
    else
        stateVersionBumpPending.store (true);
}

void PluginManager::handleDeferredChanges()
{
    if (stateVersionBumpPending.exchange (false) && ! ignoringHostedChanges.load())
        userChangedHostedPlugin();
}

void PluginManager::userChangedHostedPlugin()
{
    slot.hostedPluginEdited (true);
}

} // namespace brantel
