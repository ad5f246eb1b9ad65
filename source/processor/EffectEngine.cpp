#include "EffectEngine.h"

#include "nodes/DryWetMixerProcessor.h"

namespace brantel
{
EffectEngine::EffectEngine (const PluginParameterState& params, Owner engineOwner)
    : owner (std::move (engineOwner)),
      stages (std::make_unique<StageGraph> (params)),
      saturationLatency (stages->getSaturationLatency())
{
}

EffectEngine::~EffectEngine()
{
    // Chains hold the nodes; the graph goes after them.
    chains.takeAll();
    stages.reset();
}

void EffectEngine::build()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stages->build();
    stages->getGraph().setNonRealtime (nonRealtime.load());
    publishChain();
}

void EffectEngine::prepare (double sampleRate, int blockSize)
{
    const auto generation = settingsGeneration.fetch_add (1) + 1;
    playbackRate.store (sampleRate);
    playbackBlockSize.store (blockSize);

    // Until the graph's chain arrives, blocks are latency-matched all the same.
    audioLatency = getCurrentLatency();
    latencyAnnounced.store (true);
    updateLatencySamples();

    owner.dispatcher.callOnMessageThread ([this, sampleRate, blockSize, generation] { prepareGraph (sampleRate, blockSize, generation); });
}

void EffectEngine::prepareGraph (double sampleRate, int blockSize, int generation)
{
    // No block may be inside a node while it is prepared.
    chains.withdrawAndWait();
    getGraph().prepareToPlay (sampleRate, blockSize);
    graphGeneration = generation;
    graphBlockSize = juce::jmax (1, blockSize);
    publishChain();
}

void EffectEngine::release()
{
    latencyAnnounced.store (false);
    settingsGeneration.fetch_add (1);
    owner.dispatcher.callOnMessageThread ([this] { releaseGraph(); });
}

void EffectEngine::releaseGraph()
{
    chains.withdrawAndWait();
    graphGeneration = -1;
    getGraph().releaseResources();
}

void EffectEngine::setNonRealtime (bool isNonRealtime)
{
    nonRealtime.store (isNonRealtime);
    // The graph tells every node, the hosted plug-in among them.
    owner.dispatcher.callOnMessageThread ([this]
                                          {
                                              if (stages->isBuilt())
                                                  getGraph().setNonRealtime (nonRealtime.load());
                                          });
}

void EffectEngine::updateGraph()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stages->rewire();
    publishChain();
}

void EffectEngine::publishChain()
{
    if (! stages->isBuilt() || graphGeneration < 0)
        return;

    auto chain = stages->makeRenderChain (graphBlockSize, graphGeneration);
    publishedHostedLatency.store (chain->getHostedLatency());
    chains.publish (std::move (chain));
    updateLatencySamples();
}

void EffectEngine::setHostedNode (Node::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto latency = node != nullptr ? juce::jmax (0, node->getProcessor()->getLatencySamples()) : 0;
    stages->setHostedNode (std::move (node));

    // The audio thread takes the new latency together with the chain that holds the plug-in
    // (updateGraph); this is what the host hears of before the graph is prepared.
    if (graphGeneration < 0)
        publishedHostedLatency.store (latency);
}

void EffectEngine::hostedLatencyChanged (juce::AudioProcessor* source)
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
        owner.dispatcher.runWhileAlive ([this]
                                        {
                                            hostedLatencyDirty.store (false);
                                            refreshHostedLatency();
                                            updateLatencySamples();
                                        });
}

void EffectEngine::refreshHostedLatency()
{
    const auto node = getHostedNode();
    const auto latency = node != nullptr ? juce::jmax (0, node->getProcessor()->getLatencySamples()) : 0;

    if (auto* latest = chains.getLatest(); latest != nullptr && node != nullptr && latest->hosted == node->getProcessor())
        latest->setHostedLatency (latency);
    publishedHostedLatency.store (latency);
}

void EffectEngine::catchUpWithTheAudioThread()
{
    chains.collectGarbage();
    if (hostedLatencyDirty.exchange (false))
        refreshHostedLatency();
    updateLatencySamples();
}

int EffectEngine::getCurrentLatency() const noexcept
{
    return saturationLatency + publishedHostedLatency.load();
}

void EffectEngine::updateLatencySamples()
{
    // JUCE tells its listeners (the host's wrapper) only when the figure changed, under its
    // listener lock: so this never runs on the audio thread.
    const juce::ScopedLock lock (announceLock);
    if (latencyAnnounced.load())
        owner.announceLatency (getCurrentLatency());
}

EffectEngine::Block::Block (EffectEngine& e, juce::AudioPlayHead* hostPlayHead, bool isOffline) noexcept
    : engine (e),
      chain (e.chains.acquire()),
      offline (isOffline)
{
    // A chain prepared for settings the host has since replaced: its nodes are about to be
    // prepared again, and it must not be touched.
    if (chain != nullptr && chain->generation != engine.settingsGeneration.load())
        chain = nullptr;

    engine.renderingThread.store (std::this_thread::get_id());
    if (chain == nullptr)
        return;

    engine.audioLatency = engine.saturationLatency + chain->getHostedLatency();

    if (engine.resetRequested.exchange (false))
    {
        chain->resetOwnStages();
        chain->requestHostedReset();
    }

    auto& mixer = engine.stages->getMix().getMixer();
    mixer.setWetLatency (static_cast<float> (juce::jlimit (0, DryWetMixerProcessor::maximumWetLatency, engine.audioLatency)));
    engine.piecePlayHead.setSource (hostPlayHead, engine.playbackRate.load());
}

EffectEngine::Block::~Block() noexcept
{
    engine.renderingThread.store ({});
    engine.chains.release();
}

void EffectEngine::Block::process (float* const* channels, int numSamples, int offsetInBlock, float dryWet) noexcept
{
    auto& mixer = engine.stages->getMix().getMixer();
    mixer.setWetMixProportion (dryWet);
    mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (channels, StageGraph::numChannels, static_cast<size_t> (numSamples)));
    engine.piecePlayHead.setOffset (offsetInBlock);
    chain->process (channels, numSamples, &engine.piecePlayHead, offline);
}

} // namespace brantel
