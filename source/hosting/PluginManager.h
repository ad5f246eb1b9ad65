#pragma once

#include "foundation/state/Broadcaster.h"

#include "HostedPluginSlot.h"
#include "PluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <optional>

namespace brantel
{

/**
    Hosts one plug-in of another maker inside the processor's graph.

    The non-parameter value "file_or_identifier" names the plug-in and "filterState" holds its
    state; every change of the first posts a load, replace or unload to the message thread.
    The two values change only when the user, a preset or a restore asks: a plug-in that is not
    on the known list, or fails to load, keeps both as given, so that saving writes them back
    unchanged, and nothing is hosted meanwhile. A plug-in that another one replaces leaves the
    graph before the new one is created, so it never goes on sounding in its place.

    The instance is prepared before it joins the graph, and a replaced or removed instance is
    released only after the audio thread can no longer reach it. What the instance reports on
    another thread (the audio thread included) is passed on from the message thread.
*/
class PluginManager : public juce::ChangeListener,
                      public juce::AudioProcessorListener,
                      private juce::Timer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The newly hosted instance, or nullptr when nothing is hosted (getAvailability says
            why). Message thread. */
        virtual void hostedPluginChanged (juce::AudioPluginInstance* instance) = 0;
    };

    /** Where the plug-in that the values name stands. */
    enum class Availability
    {
        none,        // nothing named
        loading,     // being created
        running,     // hosted
        unavailable, // not on the known list, or it failed to load: its values are kept
        crashed,     // its process died: the slot passes its input until it is reloaded or removed
        stoppedResponding, // its process hung and was ended: the same
    };

    /**
        Who asks for a hosted plug-in. The host hears of a change the user or a preset makes
        (the state counter moves), and the user's own makes the current preset changed; a
        restored state is what the host already has.
    */
    enum class Origin
    {
        user,
        preset,
        restore,
    };

    static constexpr auto loadFailedTitle = "Plugin Load Failed";
    static constexpr auto notAvailableSuffix = " is not available";
    static constexpr auto crashedSuffix = " crashed";
    static constexpr auto stoppedRespondingSuffix = " stopped responding";
    static constexpr auto noFormatError = "No compatible plug-in format exists for this plug-in";

    explicit PluginManager (HostedPluginSlot& slot);
    ~PluginManager() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void audioProcessorParameterChanged (juce::AudioProcessor* source, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details) override;

    /**
        Message thread: hosts the plug-in with this file or identifier in this state (the
        memory-block text of its own state), and records both in the non-parameter values. The
        plug-in that is already hosted takes the state as it runs; any other leaves the graph at
        once and the named one is created; an empty identifier removes the hosted plug-in. No
        state keeps the one the values hold for the same plug-in (its settings kept while it
        was missing), and gives another plug-in its own defaults. Setting "file_or_identifier"
        directly still comes here.
    */
    void setHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& encodedState, Origin origin);

    /** The hosted plug-in as a save records it. */
    struct SavedPlugin
    {
        juce::String fileOrIdentifier; // empty when nothing is named
        std::optional<juce::String> state; // its memory-block text; none when there is none to keep
    };

    /**
        From any thread but the audio thread: the identifier the values hold, with the running
        instance's own state when that instance is the one named, and the kept "filterState"
        otherwise (missing, failed, being created).
    */
    SavedPlugin getHostedPluginToSave();

    /** Message thread: where the named plug-in stands, and the name to show for it. */
    Availability getAvailability() const noexcept { return availability; }
    juce::String getHostedPluginName();

    /** The name to show for a plug-in known only by its file or identifier. */
    static juce::String nameFromIdentifier (const juce::String& fileOrIdentifier);

    /**
        While the effect renders offline, the hosted plug-in does too (it is told, and it is
        told again whenever another is hosted). Any thread but the audio thread.
    */
    void setNonRealtime (bool isNonRealtime);

    /**
        Keeps the known list and its exclusions in memory from now on: what a scan adds is never
        written to the user's settings file (an offline render describes what it needs into a
        list of its own). Message thread.
    */
    void stopSavingKnownList();

    /**
        For teardown, on the message thread, also after the processor that hosted it is gone:
        deactivates the hosted plug-in before its graph deletes it.
    */
    void releaseHostedPlugin();

    /**
        Creates an instance of the described plug-in at this rate and block size, and calls
        back on the message thread with it or with an error. In process through our formats
        unless replaced; everything that hosts a plug-in comes through here.
    */
    using InstanceCreator = std::function<void (const juce::PluginDescription&, double sampleRate, int blockSize,
                                                juce::AudioPluginFormat::PluginCreationCallback)>;
    void setInstanceCreator (InstanceCreator creator) { instanceCreator = std::move (creator); }

    /** The in-process creation, through the first of our formats that takes the description. */
    void createInProcess (const juce::PluginDescription& description, double sampleRate, int blockSize,
                          juce::AudioPluginFormat::PluginCreationCallback callback);

    /** The creation in a process of its own (Probehost hosting it), where the platform has it. */
    void createInItsOwnProcess (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                       juce::AudioPluginFormat::PluginCreationCallback callback);

    /**
        Whether this plug-in runs inside the effect's process rather than in its own; the user's
        choice, kept in the settings file by file or identifier. Message thread.
    */
    bool runsInProcess (const juce::String& fileOrIdentifier);
    void setRunsInProcess (const juce::String& fileOrIdentifier, bool inProcess);

    /**
        Message thread: the hosted plug-in whose process crashed or stopped responding, started
        again with its last settings, at the current rate and block size. Its editor comes back
        through the listeners.
    */
    void reloadHostedPlugin();

    /** Whether the hosted plug-in's process crashed or stopped responding. Any thread. */
    bool hostedPluginFailed() const noexcept;

    /** In our renderer every block waits for the hosted plug-in, however long it takes. Message thread. */
    void setWaitsForEveryBlock (bool shouldWait);

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** The settings file that keeps the known list. */
    juce::File getSettingsFile();

    /** The text of the last failed load, for whoever cannot see the alert. */
    const juce::String& getLastLoadError() const noexcept { return lastLoadError; }

    /**
        Message thread: what a hosted plug-in reported from another thread and that must not be
        handled there (the counter step goes through the host's parameter notification, which
        takes locks). The processor calls this from its housekeeping timer.
    */
    void handleDeferredChanges();

    /**
        For the processor's teardown, on whatever thread it runs: stops hearing from every
        plug-in instance this manager hosts or hosted, and from the processor's state.
    */
    void detachFromProcessor();

private:
    class LoadFailedAlert;

    void hostPlugin (const juce::String& fileOrIdentifier, const juce::String& encodedState, Origin origin, bool identifierChanged);
    void unloadHostedPlugin();
    bool applyStateToHostedPlugin (const juce::String& encodedState);
    void setNewPlugin (const juce::PluginDescription& description);
    void pluginCreated (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error, const juce::String& fileOrIdentifier, int request);
    void setAvailability (Availability newAvailability);
    void ignoreHostedChangesForAMoment();
    void showLoadFailed (const juce::String& error);
    void retire (juce::AudioProcessorGraph::Node::Ptr node);
    void timerCallback() override;
    void restoreKnownList();
    void notifyListeners();
    void hostedPluginChangedState();
    void userChangedHostedPlugin();
    void watchHostedProcess (juce::AudioPluginInstance& instance);

    juce::ApplicationProperties appProperties;
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;
    HostedPluginSlot& slot;
    std::unique_ptr<LoadFailedAlert> messageBox;
    InstanceCreator instanceCreator = [this] (const auto& description, double rate, int block, auto callback)
    {
        // A format of ours alone (none in the product, a test's) cannot be created in Probehost.
        if (runsInProcess (description.fileOrIdentifier) || ! hosting::isOneOfOurFormats (description.pluginFormatName))
            createInProcess (description, rate, block, std::move (callback));
        else
            createInItsOwnProcess (description, rate, block, std::move (callback));
    };
    juce::ListenerList<Listener> listeners;
    juce::String lastLoadError;

    // Which instance is hosted, for callbacks that arrive on any thread.
    std::atomic<juce::AudioProcessor*> hostedInstance { nullptr };
    std::atomic<bool> stateVersionBumpPending { false };
    // What the hosted plug-in reports while we set its state is ours, not the user's.
    std::atomic<bool> ignoringHostedChanges { false };

    // Message thread: what is hosted, and the number of the latest request (a creation that
    // finishes after a newer request is dropped). A creation under way takes the state asked
    // for last: a request for the same plug-in meanwhile creates no second instance.
    juce::String hostedIdentifier;
    juce::String creatingIdentifier;
    juce::MemoryBlock creatingState;
    int latestRequest = 0;
    bool settingValues = false;
    bool savesKnownList = true;
    bool waitsForEveryBlock = false;
    juce::StringArray inProcess;
    Availability availability = Availability::none;

    // The hosted node with the identifier it was created for, for saves on any thread.
    mutable std::mutex runningMutex;
    juce::AudioProcessorGraph::Node::Ptr runningNode;
    juce::String runningIdentifier;
    std::atomic<bool> nonRealtime { false };

    // Nodes taken out of the graph, kept until the audio thread's render sequence lets go; the
    // processor's teardown, on whatever thread the host deletes it, reaches them too.
    std::mutex retiredMutex;
    std::vector<juce::AudioProcessorGraph::Node::Ptr> retiredNodes;

    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE (PluginManager)
};

} // namespace brantel
