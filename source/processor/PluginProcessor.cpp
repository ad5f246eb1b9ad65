#include "PluginProcessor.h"

#include "dsp/DeEqualizerProcessor.h"
#include "dsp/DryWetMixerProcessor.h"
#include "dsp/EqualizerProcessor.h"
#include "dsp/OversamplingProcessor.h"
#include "dsp/PostProcessor.h"
#include "dsp/SpectrumAnalyserProcessor.h"
#include "gui/PluginEditor.h"
#include "hosting/PluginManager.h"

namespace brantel
{
namespace
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
} // namespace

juce::AudioProcessor::BusesProperties PluginProcessor::busLayout()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PluginProcessor::PluginProcessor()
    : foundation::PluginBase<PluginState> (busLayout()),
      presetManager (std::make_unique<PresetManager> (*this)),
      pluginManager (std::make_unique<PluginManager> (*this))
{
    // Built where the graph rebuilds itself: a host constructing the plug-in on its own thread
    // would otherwise add nodes while the message thread rebuilds from the first ones.
    callGraphOnMessageThread ([this] { buildGraph(); });
}

void PluginProcessor::buildGraph()
{
    graph = std::make_unique<juce::AudioProcessorGraph>();
    graph->enableAllBuses();
    graph->clear();

    auto& params = state.params;
    inputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    outputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));
    preSpectrumNode = graph->addNode (std::make_unique<SpectrumAnalyserProcessor> (params));
    postSpectrumNode = graph->addNode (std::make_unique<SpectrumAnalyserProcessor> (params));
    equalizerNode = graph->addNode (std::make_unique<EqualizerProcessor> (params));
    deEqualizerNode = graph->addNode (std::make_unique<DeEqualizerProcessor> (params));
    oversamplingNode = graph->addNode (std::make_unique<OversamplingProcessor> (params));
    dryWetNode = graph->addNode (std::make_unique<DryWetMixerProcessor> (params));
    postProcessorNode = graph->addNode (std::make_unique<PostProcessor> (params));

    dryWetProcessor = static_cast<DryWetMixerProcessor*> (dryWetNode->getProcessor());
    oversamplingProcessor = static_cast<OversamplingProcessor*> (oversamplingNode->getProcessor());

    updateGraph();
}

PluginProcessor::~PluginProcessor()
{
    // Torn down on the message thread too, so no rebuild it has queued meets a deleted graph.
    callGraphOnMessageThread ([this]
                              {
                                  postProcessorNode = nullptr;
                                  {
                                      const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
                                      hostedNode = nullptr;
                                  }
                                  dryWetNode = nullptr;
                                  oversamplingNode = nullptr;
                                  deEqualizerNode = nullptr;
                                  equalizerNode = nullptr;
                                  postSpectrumNode = nullptr;
                                  preSpectrumNode = nullptr;
                                  outputNode = nullptr;
                                  inputNode = nullptr;
                                  graph.reset();
                              });
    pluginManager.reset();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    callGraphOnMessageThread ([this, sampleRate, samplesPerBlock] { graph->prepareToPlay (sampleRate, samplesPerBlock); });

    bypassDelay.prepare (2);
    prepared.store (true);
}

void PluginProcessor::callGraphOnMessageThread (std::function<void()> change)
{
    // The graph rebuilds its render sequence at once only on the message thread; from any other
    // thread it leaves the rebuild to an async update, renders silence until then, and that
    // update may still be running when a host deletes the plug-in from its own thread. So the
    // change is made on the message thread while this thread waits a little; a message thread
    // that does not answer in time (busy, or blocked on this thread) gets the framework's way.
    constexpr int maximumWaitMs = 2000;

    if (juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        change();
        return;
    }

    struct Task
    {
        std::function<void()> change;
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done;
    };
    auto task = std::make_shared<Task>();
    task->change = std::move (change);

    const auto posted = juce::MessageManager::callAsync ([task]
                                                         {
                                                             if (! task->claimed.exchange (true))
                                                                 task->change();
                                                             task->done.signal();
                                                         });
    if (posted && task->done.wait (maximumWaitMs))
        return;

    if (! task->claimed.exchange (true))
        task->change();
    else
        task->done.wait (-1); // the message thread has started it; it touches this processor
}

void PluginProcessor::releaseResources()
{
    prepared.store (false);
    callGraphOnMessageThread ([this] { graph->releaseResources(); });
}

void PluginProcessor::reset()
{
    graph->reset();
}

void PluginProcessor::updateGraph()
{
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;

    // Every change but the last is deferred, and the last rebuilds synchronously: the audio
    // thread only ever swaps from the old render sequence to the complete new one.
    for (const auto& c : graph->getConnections())
        graph->removeConnection (c, UpdateKind::async);

    // A hosted plug-in is prepared before it joins the graph, and the graph prepares new nodes
    // itself; re-preparing it here could run under a block that is using it.
    const auto hosted = getHostedNode();

    std::vector<std::pair<Node::Ptr, Node::Ptr>> chain {
        { inputNode, preSpectrumNode },
        { preSpectrumNode, equalizerNode },
        { equalizerNode, oversamplingNode },
    };
    if (hosted != nullptr)
    {
        chain.emplace_back (oversamplingNode, hosted);
        chain.emplace_back (hosted, deEqualizerNode);
    }
    else
    {
        chain.emplace_back (oversamplingNode, deEqualizerNode);
    }
    chain.emplace_back (deEqualizerNode, dryWetNode);
    chain.emplace_back (dryWetNode, postProcessorNode);
    chain.emplace_back (postProcessorNode, postSpectrumNode);
    chain.emplace_back (postSpectrumNode, outputNode);

    for (int channel = 0; channel < 2; ++channel)
        for (const auto& [from, to] : chain)
            graph->addConnection ({ { from->nodeID, channel }, { to->nodeID, channel } }, UpdateKind::async);

    // Only where a bus is off: re-applying a layout writes channel counts that a running
    // block is reading. The graph sets up its own input and output nodes.
    for (auto* node : graph->getNodes())
    {
        auto* processor = node->getProcessor();
        if (node == hosted.get() || node == inputNode.get() || node == outputNode.get())
            continue;

        bool allEnabled = true;
        for (const auto isInput : { true, false })
            for (int i = 0; i < processor->getBusCount (isInput); ++i)
                allEnabled = allEnabled && processor->getBus (isInput, i)->isEnabled();

        if (! allEnabled)
            processor->enableAllBuses();
    }

    // A refused connection (a mono hosted plug-in's channel 1) stays missing.
    graph->removeIllegalConnections (UpdateKind::sync);
}

PluginProcessor::Node::Ptr PluginProcessor::getHostedNode() const
{
    const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
    return hostedNode;
}

void PluginProcessor::setHostedNode (Node::Ptr node, int latencySamples)
{
    {
        const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
        hostedNode = std::move (node);
    }
    setHostedLatency (latencySamples);
}

void PluginProcessor::setHostedLatency (int latencySamples)
{
    hostedLatency.store (juce::jmax (0, latencySamples));
    updateLatencySamples();
}

int PluginProcessor::computeLatency() const noexcept
{
    return oversamplingProcessor->getLatencySamples() + hostedLatency.load();
}

void PluginProcessor::updateLatencySamples()
{
    // While blocks run, the audio thread owns the figure and reports it at its next block (the
    // framework's latency is a plain value, so two threads must not write it). Before
    // preparation, or after release, no block will come, so it is reported from here.
    if (! prepared.load())
        setLatencySamples (computeLatency());
}

void PluginProcessor::applyLatency() noexcept
{
    const auto latency = computeLatency();
    dryWetProcessor->getMixer().setWetLatency (static_cast<float> (juce::jlimit (0, DryWetMixerProcessor::maximumWetLatency, latency)));
    bypassDelay.setDelay (latency);

    // Tells the host only when the figure changed: a latency change restarts processing in
    // most hosts, so announcing it every block would never let them settle.
    setLatencySamples (latency);
}

void PluginProcessor::processAudioBlock (juce::AudioBuffer<float>& buffer)
{
    applyLatency();

    if (state.params.focusBand().onOff->get() == false)
    {
        juce::MidiBuffer noMidi;
        processBlockBypassed (buffer, noMidi);
        return;
    }

    auto& mixer = dryWetProcessor->getMixer();
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, state.params.dryWet->get()));
    mixer.pushDrySamples (juce::dsp::AudioBlock<const float> { buffer });

    // Keeps the bypass line full of recent input, so switching off continues seamlessly.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    for (int ch = 0; ch < numChannels; ++ch)
        bypassDelay.push (ch, buffer.getReadPointer (ch), buffer.getNumSamples());

    juce::MidiBuffer noMidi;
    graph->processBlock (buffer, noMidi);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    for (int ch = 0; ch < numChannels; ++ch)
        bypassDelay.process (ch, buffer.getReadPointer (ch), buffer.getWritePointer (ch), buffer.getNumSamples());
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    foundation::StateSerializer::Overrides overrides;

    // The hosted plug-in's own state travels in "filterState". The value itself is only ever
    // set on the message thread: a host saving from its worker thread gets the fresh text in
    // the block, and the value catches up on the message thread.
    if (auto node = getHostedNode(); node != nullptr)
    {
        if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()))
        {
            juce::MemoryBlock hostedState;
            instance->getStateInformation (hostedState);
            const auto encoded = hostedState.toBase64Encoding();
            overrides[PluginNonParameterState::FILTER_STATE] = encoded.toStdString();
            state.getDeferredActions().callOnMainThread ([this, encoded] { state.nonParams.filterState.set (encoded); });
        }
    }

    state.serialize (destData, versionString, overrides);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    state.deserialize (data, sizeInBytes > 0 ? static_cast<size_t> (sizeInBytes) : 0);
}

} // namespace brantel
