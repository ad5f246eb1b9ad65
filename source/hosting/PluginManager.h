#pragma once

#include "foundation/Signal.h"

#include "HostedPluginSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{

/**
    Hosts one plug-in of another maker inside the processor's graph.

    The non-parameter value "file_or_identifier" names the plug-in and "filterState" holds its
    state; every change of the first posts a load, replace or unload to the message thread.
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
        /** The newly hosted instance, or nullptr when nothing is hosted. Message thread. */
        virtual void hostedPluginChanged (juce::AudioPluginInstance* instance) = 0;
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
    static constexpr auto noFormatError = "No compatible plug-in format exists for this plug-in";

    explicit PluginManager (HostedPluginSlot& slot);
    ~PluginManager() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void audioProcessorParameterChanged (juce::AudioProcessor* source, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details) override;

    /**
        Message thread: hosts the plug-in with this file or identifier in this state (the
        memory-block text of its own state; empty for its own defaults), and records both in the
        non-parameter values. The plug-in that is already hosted takes the state as it runs;
        another is created and swapped in when ready; an empty identifier removes the hosted
        plug-in. Setting "file_or_identifier" directly still comes here.
    */
    void setHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& encodedState, Origin origin);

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
    void setNewPlugin (const juce::PluginDescription& description, const juce::MemoryBlock& state);
    void pluginCreated (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error, const juce::MemoryBlock& state,
                        const juce::String& fileOrIdentifier, int request);
    void ignoreHostedChangesForAMoment();
    void showLoadFailed (const juce::String& error);
    void retire (juce::AudioProcessorGraph::Node::Ptr node);
    void timerCallback() override;
    void restoreKnownList();
    void notifyListeners();
    void hostedPluginChangedState();
    void userChangedHostedPlugin();

    juce::ApplicationProperties appProperties;
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;
    HostedPluginSlot& slot;
    std::unique_ptr<LoadFailedAlert> messageBox;
    juce::ListenerList<Listener> listeners;
    juce::String lastLoadError;

    // Which instance is hosted, for callbacks that arrive on any thread.
    std::atomic<juce::AudioProcessor*> hostedInstance { nullptr };
    std::atomic<bool> stateVersionBumpPending { false };
    // What the hosted plug-in reports while we set its state is ours, not the user's.
    std::atomic<bool> ignoringHostedChanges { false };

    // Message thread: what is hosted, and the number of the latest request (a creation that
    // finishes after a newer request is dropped).
    juce::String hostedIdentifier;
    int latestRequest = 0;
    bool settingValues = false;

    // Nodes taken out of the graph, kept until the audio thread's render sequence lets go.
    std::vector<juce::AudioProcessorGraph::Node::Ptr> retiredNodes;

    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE (PluginManager)
};

} // namespace brantel
