#pragma once

#include "foundation/threads/MessageThreadDispatcher.h"
#include "foundation/state/StateValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel
{
/**
    What hosting needs of the effect it hosts a plug-in inside: the slot in its graph, the values
    that record which plug-in is hosted with its state, and the effect's message thread.
*/
class HostedPluginSlot
{
public:
    using Node = juce::AudioProcessorGraph::Node;

    /** The two values saved with the effect that say what it hosts. */
    struct Values
    {
        foundation::StateValue<juce::String>& fileOrIdentifier;
        foundation::StateValue<juce::String>& filterState;
    };

    virtual ~HostedPluginSlot() = default;

    /** Message thread: the graph a hosted plug-in's node joins. */
    virtual juce::AudioProcessorGraph& getGraph() noexcept = 0;

    /** The hosted plug-in's node, or nullptr. Any thread but the audio thread. */
    virtual Node::Ptr getHostedNode() const = 0;

    /** Message thread: a node already in the graph, or nullptr; updateGraph() then wires it in. */
    virtual void setHostedNode (Node::Ptr node) = 0;

    /** Message thread: rewires the graph and hands the audio thread the new chain. */
    virtual void updateGraph() = 0;

    /** The hosted plug-in reported a new latency, on whatever thread it reports on. */
    virtual void hostedLatencyChanged (juce::AudioProcessor* source) = 0;

    /** The rate and block size the effect plays at, or 0 before it is first prepared. */
    virtual double getPlaybackRate() const noexcept = 0;
    virtual int getPlaybackBlockSize() const noexcept = 0;

    virtual Values getHostedPluginValues() noexcept = 0;

    /** While a state block's values are being applied. */
    virtual bool isRestoringState() const noexcept = 0;

    /** The host should record that the hosted plug-in changed; a user's change also makes the current preset changed. */
    virtual void hostedPluginEdited (bool byUser) = 0;

    virtual foundation::MessageThreadDispatcher& getDispatcher() noexcept = 0;
};

} // namespace brantel
