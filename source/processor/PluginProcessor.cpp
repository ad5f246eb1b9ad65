#include "PluginProcessor.h"

#include "processor/nodes/DeEqualizerProcessor.h"
#include "processor/nodes/DryWetMixerProcessor.h"
#include "processor/nodes/EqualizerProcessor.h"
#include "processor/nodes/OversamplingProcessor.h"
#include "processor/nodes/PostProcessor.h"
#include "processor/nodes/SpectrumAnalyserProcessor.h"
#include "foundation/MessageThread.h"
#include "gui/PluginEditor.h"
#include "hosting/PluginManager.h"

namespace brantel
{
namespace
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    constexpr int chainChannels = 2;
} // namespace

/** Our nodes' processors until the graph takes them over. */
struct PluginProcessor::OwnNodes
{
    explicit OwnNodes (PluginParameterState& params)
        : preSpectrum (std::make_unique<SpectrumAnalyserProcessor>()),
          postSpectrum (std::make_unique<SpectrumAnalyserProcessor>()),
          equalizer (std::make_unique<EqualizerProcessor> (params)),
          deEqualizer (std::make_unique<DeEqualizerProcessor> (params)),
          oversampling (std::make_unique<OversamplingProcessor> (params)),
          dryWet (std::make_unique<DryWetMixerProcessor>()),
          postProcessor (std::make_unique<PostProcessor> (params))
    {
        // The master switch fades the whole effect out with the chain still running, and
        // stops the chain only then; the band inside it stays on through the fade.
        equalizer->setFollowsOnSwitch (false);
        deEqualizer->setFollowsOnSwitch (false);
    }

    std::unique_ptr<SpectrumAnalyserProcessor> preSpectrum, postSpectrum;
    std::unique_ptr<EqualizerProcessor> equalizer;
    std::unique_ptr<DeEqualizerProcessor> deEqualizer;
    std::unique_ptr<OversamplingProcessor> oversampling;
    std::unique_ptr<DryWetMixerProcessor> dryWet;
    std::unique_ptr<PostProcessor> postProcessor;
};

/**
    What the graph side leaves behind when the processor goes: deleted on the message thread,
    in this order, whichever thread deletes the processor.
*/
struct PluginProcessor::Leftovers
{
    ~Leftovers()
    {
        chains.clear();
        nodes.clear();
        ownNodes.reset();
        graph.reset();
        pluginManager.reset();
    }

    std::vector<std::unique_ptr<RenderChain>> chains;
    std::vector<Node::Ptr> nodes;
    std::unique_ptr<OwnNodes> ownNodes;
    std::unique_ptr<juce::AudioProcessorGraph> graph;
    std::unique_ptr<PluginManager> pluginManager;
};

void PluginProcessor::Lifetime::run (const std::function<void()>& function)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (alive)
        function();
}

void PluginProcessor::Lifetime::end()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    alive = false;
}

juce::AudioProcessor::BusesProperties PluginProcessor::busLayout()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PluginProcessor::PluginProcessor()
    : foundation::PluginBase<PluginState> (busLayout()),
      presetManager (std::make_unique<PresetManager> (*this)),
      pluginManager (std::make_unique<PluginManager> (*this)),
      ownNodes (std::make_unique<OwnNodes> (state.params)),
      dryWetProcessor (ownNodes->dryWet.get()),
      oversamplingProcessor (ownNodes->oversampling.get()),
      oversamplingLatency (static_cast<int> (ownNodes->oversampling->getOversampler().getLatencyInSamples()))
{
    // The graph rebuilds itself on the message thread; built anywhere else, it would be read
    // there while this thread is still adding to it. A host constructing the plug-in on its own
    // thread gets the graph a moment later: until then, and until it is prepared, blocks go
    // through the latency-matched delay.
    callOnMessageThread ([this] { buildGraph(); });

    // A state block's hosted plug-in, with its own state, is handed over when the rest of the
    // block has been applied.
    restoreConnection = state.stateRestoredBroadcaster.connect (
        [this]
        {
            const auto& nonParams = state.nonParams;
            pluginManager->setHostedPlugin (nonParams.fileOrIdentifier.get(), nonParams.filterState.get(), PluginManager::Origin::restore);
        });

    housekeepingTimer.start (housekeepingIntervalMs);
}

void PluginProcessor::buildGraph()
{
    graph = std::make_unique<juce::AudioProcessorGraph>();
    graph->enableAllBuses();
    graph->clear();

    auto nodes = std::move (ownNodes);
    inputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    outputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));
    preSpectrumNode = graph->addNode (std::move (nodes->preSpectrum));
    postSpectrumNode = graph->addNode (std::move (nodes->postSpectrum));
    equalizerNode = graph->addNode (std::move (nodes->equalizer));
    deEqualizerNode = graph->addNode (std::move (nodes->deEqualizer));
    oversamplingNode = graph->addNode (std::move (nodes->oversampling));
    dryWetNode = graph->addNode (std::move (nodes->dryWet));
    postProcessorNode = graph->addNode (std::move (nodes->postProcessor));

    updateGraph();
}

PluginProcessor::~PluginProcessor()
{
    // From here on no queued work or timer of ours starts on the message thread, and none is
    // running there: a host may delete the plug-in on any thread.
    state.stopTimers();
    housekeepingTimer.stop();
    lifetime->end();
    restoreConnection.reset();
    pluginManager->detachFromProcessor();

    auto leftovers = std::make_unique<Leftovers>();
    leftovers->chains = chains.takeAll();
    {
        const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
        leftovers->nodes.push_back (std::move (hostedNode));
    }
    for (auto* node : { &postProcessorNode, &dryWetNode, &oversamplingNode, &deEqualizerNode, &equalizerNode,
                        &postSpectrumNode, &preSpectrumNode, &outputNode, &inputNode })
        leftovers->nodes.push_back (std::move (*node));
    leftovers->ownNodes = std::move (ownNodes);
    leftovers->graph = std::move (graph);
    leftovers->pluginManager = std::move (pluginManager);

    // The graph and the hosted plug-in belong to the message thread, with their timers and
    // pending updates: a host deleting the plug-in elsewhere has them deleted there, before it
    // goes on (a plug-in wrapper may stop its message thread right afterwards).
    foundation::deleteOnMessageThreadAndWait (std::shared_ptr<Leftovers> (std::move (leftovers)), teardownWaitMs);
}

void PluginProcessor::callOnMessageThread (std::function<void()> function)
{
    if (foundation::mayActAsMessageThread())
        function();
    else
        postToMessageThread (std::move (function));
}

void PluginProcessor::postToMessageThread (std::function<void()> function)
{
    juce::MessageManager::callAsync ([life = lifetime, function = std::move (function)] { life->run (function); });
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
    const auto generation = settingsGeneration.fetch_add (1) + 1;

    // Everything the audio thread owns is ready before this returns, so the first block is
    // latency-matched whatever happened before, even while the graph is still being prepared.
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    workBuffer.setSize (chainChannels, preparedBlockSize);
    bypassDelay.prepare (chainChannels);
    audioLatency = getCurrentLatency();
    bypassDelay.setDelay (audioLatency);
    hostBypassMix.reset (sampleRate, hostBypassFadeSeconds);
    masterOffMix.reset (sampleRate, masterFadeSeconds);
    fadesStartSettled = true;
    latencyAnnounced.store (true);
    updateLatencySamples();

    callOnMessageThread ([this, sampleRate, samplesPerBlock, generation] { prepareGraph (sampleRate, samplesPerBlock, generation); });
}

void PluginProcessor::prepareGraph (double sampleRate, int blockSize, int generation)
{
    // No block may be inside a node while it is prepared.
    chains.withdrawAndWait();
    graph->prepareToPlay (sampleRate, blockSize);
    graphGeneration = generation;
    graphBlockSize = juce::jmax (1, blockSize);
    publishChain();
}

void PluginProcessor::releaseResources()
{
    latencyAnnounced.store (false);
    settingsGeneration.fetch_add (1);
    callOnMessageThread ([this] { releaseGraph(); });
}

void PluginProcessor::releaseGraph()
{
    chains.withdrawAndWait();
    graphGeneration = -1;
    graph->releaseResources();
}

void PluginProcessor::reset()
{
    // Everything is reset at the start of the next block, on the audio thread: our nodes take
    // no lock to do so, and the hosted plug-in is reset there under its callback lock, never
    // while it processes. Some hosts call this on the audio thread itself.
    resetRequested.store (true);
}

void PluginProcessor::updateGraph()
{
    JUCE_ASSERT_MESSAGE_THREAD
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;

    for (const auto& c : graph->getConnections())
        graph->removeConnection (c, UpdateKind::async);

    // A hosted plug-in is prepared before it joins the graph, and the graph prepares new nodes
    // itself.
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

    for (int channel = 0; channel < chainChannels; ++channel)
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

    // A refused connection (a mono hosted plug-in's channel 1) stays missing; the last change
    // rebuilds at once, so the graph has prepared any new node before the chain is published.
    graph->removeIllegalConnections (UpdateKind::sync);

    publishChain();
}

void PluginProcessor::publishChain()
{
    if (graph == nullptr || graphGeneration < 0)
        return;

    const auto hosted = getHostedNode();
    std::vector<Node::Ptr> order { preSpectrumNode, equalizerNode, oversamplingNode };
    if (hosted != nullptr)
        order.push_back (hosted);
    for (const auto& node : { deEqualizerNode, dryWetNode, postProcessorNode, postSpectrumNode })
        order.push_back (node);

    auto chain = std::make_unique<RenderChain> (std::move (order), hosted, graphBlockSize, graphGeneration);
    publishedHostedLatency.store (chain->getHostedLatency());
    chains.publish (std::move (chain));
    updateLatencySamples();
}

PluginProcessor::Node::Ptr PluginProcessor::getHostedNode() const
{
    const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
    return hostedNode;
}

void PluginProcessor::setHostedNode (Node::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto latency = node != nullptr ? juce::jmax (0, node->getProcessor()->getLatencySamples()) : 0;
    {
        const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
        hostedNode = std::move (node);
    }
    // The audio thread takes the new latency together with the chain that holds the plug-in
    // (updateGraph); this is what the host hears of before the graph is prepared.
    if (graphGeneration < 0)
        publishedHostedLatency.store (latency);
}

void PluginProcessor::hostedLatencyChanged (juce::AudioProcessor* source)
{
    if (source == nullptr)
        return;

    // Reported from inside a block on this very thread: the chain that block holds is the one
    // running the plug-in, and no other thread writes its figure meanwhile.
    if (renderingThread.load() == std::this_thread::get_id())
        if (auto* held = chains.getHeld(); held != nullptr && held->hosted == source)
            held->setHostedLatency (source->getLatencySamples());

    hostedLatencyDirty.store (true);

    if (juce::MessageManager::existsAndIsCurrentThread())
        lifetime->run ([this]
                       {
                           hostedLatencyDirty.store (false);
                           refreshHostedLatency();
                           updateLatencySamples();
                       });
}

void PluginProcessor::refreshHostedLatency()
{
    const auto node = getHostedNode();
    const auto latency = node != nullptr ? juce::jmax (0, node->getProcessor()->getLatencySamples()) : 0;

    if (auto* latest = chains.getLatest(); latest != nullptr && node != nullptr && latest->hosted == node->getProcessor())
        latest->setHostedLatency (latency);
    publishedHostedLatency.store (latency);
}

void PluginProcessor::housekeeping()
{
    chains.collectGarbage();
    if (hostedLatencyDirty.exchange (false))
        refreshHostedLatency();
    updateLatencySamples();
    pluginManager->handleDeferredChanges();
}

int PluginProcessor::getCurrentLatency() const noexcept
{
    return oversamplingLatency + publishedHostedLatency.load();
}

void PluginProcessor::updateLatencySamples()
{
    // JUCE tells its listeners (the host's wrapper) only when the figure changed, under its
    // listener lock: so this never runs on the audio thread.
    const juce::ScopedLock lock (announceLock);
    if (latencyAnnounced.load())
        setLatencySamples (getCurrentLatency());
}

void PluginProcessor::processAudioBlock (juce::AudioBuffer<float>& buffer)
{
    renderBlock (buffer, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    state.getParameterListeners().callAudioThreadBroadcasters();
    renderBlock (buffer, true);
}

void PluginProcessor::renderBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    auto* chain = chains.acquire();
    // A chain prepared for settings the host has since replaced: its nodes are about to be
    // prepared again, and it must not be touched.
    if (chain != nullptr && chain->generation != settingsGeneration.load())
        chain = nullptr;

    renderingThread.store (std::this_thread::get_id());

    if (chain != nullptr)
        audioLatency = oversamplingLatency + chain->getHostedLatency();
    bypassDelay.setDelay (audioLatency);

    if (chain != nullptr && resetRequested.exchange (false))
    {
        chain->resetOwnStages();
        chain->requestHostedReset();
    }

    const auto masterOn = state.params.focusBand().onOff->get();
    const auto dryWet = juce::jlimit (0.0f, 1.0f, state.params.dryWet->get());

    const auto hostTarget = hostBypassed ? 1.0f : 0.0f;
    const auto masterTarget = masterOn ? 0.0f : 1.0f;
    if (fadesStartSettled)
    {
        hostBypassMix.setCurrentAndTargetValue (hostTarget);
        masterOffMix.setCurrentAndTargetValue (masterTarget);
        chainStopped = ! masterOn;
        fadesStartSettled = false;
    }
    hostBypassMix.setTargetValue (hostTarget);
    masterOffMix.setTargetValue (masterTarget);

    const auto total = buffer.getNumSamples();
    if (chain == nullptr)
    {
        runBypassLine (buffer, 0, total);
        hostBypassMix.setCurrentAndTargetValue (hostTarget);
        masterOffMix.setCurrentAndTargetValue (masterTarget);
        chainStopped = ! masterOn;
    }
    else
    {
        // Back on after standing still: the chain starts afresh, as after a reset, rather than
        // from the filter history it had when it stopped, and fades in from there.
        if (masterOn && chainStopped)
        {
            chain->resetOwnStages();
            chainStopped = false;
        }

        dryWetProcessor->getMixer().setWetLatency (static_cast<float> (juce::jlimit (0, DryWetMixerProcessor::maximumWetLatency, audioLatency)));
        piecePlayHead.setSource (getPlayHead(), getSampleRate());

        // A host may send more than it announced (an LV2 host without a block bound): the whole
        // top level goes in announced-size pieces, exactly as if the host had sent those.
        const auto pieceSize = juce::jmin (chain->blockSize, preparedBlockSize);
        for (int start = 0; start < total; start += pieceSize)
            renderPiece (*chain, buffer, start, juce::jmin (pieceSize, total - start), dryWet);
    }

    renderingThread.store ({});
    chains.release();
}

void PluginProcessor::renderPiece (RenderChain& chain, juce::AudioBuffer<float>& buffer, int start, int numSamples, float dryWet) noexcept
{
    // Off and faded out: the delay line alone, the chain stands still. The host's bypass gives
    // the same signal, so there is nothing to fade.
    if (chainStopped)
    {
        runBypassLine (buffer, start, numSamples);
        hostBypassMix.setCurrentAndTargetValue (hostBypassMix.getTargetValue());
        return;
    }

    auto& mixer = dryWetProcessor->getMixer();
    mixer.setWetMixProportion (dryWet);

    const auto numChannels = juce::jmin (buffer.getNumChannels(), chainChannels);
    const auto fading = hostBypassMix.isSmoothing() || masterOffMix.isSmoothing();
    const auto effectTarget = hostBypassMix.getTargetValue() == 0.0f && masterOffMix.getTargetValue() == 0.0f;
    const auto onlyEffectHeard = numChannels == chainChannels && ! fading && effectTarget;

    // The chain works in place when its output is all that is heard; otherwise on a stereo
    // copy, while the buffer carries the delayed input.
    float* channels[chainChannels];
    for (int ch = 0; ch < chainChannels; ++ch)
    {
        if (onlyEffectHeard)
        {
            channels[ch] = buffer.getWritePointer (ch, start);
            continue;
        }

        channels[ch] = workBuffer.getWritePointer (ch);
        if (ch < numChannels)
            juce::FloatVectorOperations::copy (channels[ch], buffer.getReadPointer (ch, start), numSamples);
        else
            juce::FloatVectorOperations::clear (channels[ch], numSamples);
    }

    mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (channels, chainChannels, static_cast<size_t> (numSamples)));

    // Keeps the bypass line full of recent input, so switching off continues seamlessly.
    if (onlyEffectHeard)
        for (int ch = 0; ch < chainChannels; ++ch)
            bypassDelay.push (ch, channels[ch], numSamples);
    else
        runBypassLine (buffer, start, numSamples);

    piecePlayHead.setOffset (start);
    chain.process (channels, numSamples, &piecePlayHead);

    if (onlyEffectHeard)
        return;

    if (! fading)
    {
        if (effectTarget)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, start), channels[ch], numSamples);
    }
    else
    {
        // Both switches fade towards the same delayed input, so the effect is heard as much as
        // both let it through.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto bypassed = 1.0f - (1.0f - hostBypassMix.getNextValue()) * (1.0f - masterOffMix.getNextValue());
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* out = buffer.getWritePointer (ch, start);
                out[i] = channels[ch][i] + bypassed * (out[i] - channels[ch][i]);
            }
        }
    }

    // Off and faded out: from the next piece on the chain stands still and costs nothing.
    if (masterOffMix.getTargetValue() == 1.0f && ! masterOffMix.isSmoothing())
        chainStopped = true;
}

void PluginProcessor::runBypassLine (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), chainChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        bypassDelay.process (ch, buffer.getReadPointer (ch, start), buffer.getWritePointer (ch, start), numSamples);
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
