#include "PluginProcessor.h"

#include "foundation/MessageThread.h"
#include "gui/PluginEditor.h"
#include "hosting/PluginManager.h"
#include "nodes/DryWetMixerProcessor.h"
#include "nodes/SpectrumAnalyserProcessor.h"

namespace brantel
{
/**
    What the graph side leaves behind when the processor goes: deleted on the message thread,
    in this order, whichever thread deletes the processor.
*/
struct PluginProcessor::Leftovers
{
    ~Leftovers()
    {
        editHistory.reset();
        chains.clear();
        // A plug-in is deactivated before it is deleted, as a host would.
        if (pluginManager != nullptr)
            pluginManager->releaseHostedPlugin();
        signalChain.reset();
        pluginManager.reset();
    }

    std::unique_ptr<EditHistory> editHistory;
    std::vector<std::unique_ptr<RenderChain>> chains;
    std::unique_ptr<SignalChain> signalChain;
    std::unique_ptr<PluginManager> pluginManager;
};

juce::AudioProcessor::BusesProperties PluginProcessor::busLayout()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PluginProcessor::PluginProcessor()
    : foundation::PluginBase<PluginState> (busLayout()),
      presetManager (std::make_unique<PresetManager> (state, *this, versionString, *state.params.stateVersionNum)),
      pluginManager (std::make_unique<PluginManager> (*this)),
      signalChain (std::make_unique<SignalChain> (state.params)),
      saturationLatency (signalChain->getSaturationLatency())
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

    // A preset replaces the hosted plug-in whole: the one it names, with its state, or none.
    presetManager->hostedPluginCallback = [this] (const juce::String& fileOrIdentifier, const juce::String& hostedState)
    { replaceHostedPlugin (fileOrIdentifier, hostedState, PluginManager::Origin::preset); };
    presetManager->currentHostedPlugin = [this] { return currentHostedPlugin(); };

    editHistory = std::make_unique<EditHistory> (*this);

    housekeepingTimer.start (housekeepingIntervalMs);
}

void PluginProcessor::replaceHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& hostedState, PluginManager::Origin origin)
{
    if (state.nonParams.fileOrIdentifier.get() != fileOrIdentifier)
        pluginManager->setHostedPlugin ({}, {}, origin);
    if (fileOrIdentifier.isNotEmpty())
        pluginManager->setHostedPlugin (fileOrIdentifier, hostedState, origin);
}

HostedPluginInPreset PluginProcessor::currentHostedPlugin() const
{
    auto saved = pluginManager->getHostedPluginToSave();
    return { std::move (saved.fileOrIdentifier), std::move (saved.state) };
}

void PluginProcessor::buildGraph()
{
    signalChain->build();
    publishChain();
}

PluginProcessor::~PluginProcessor()
{
    // From here on no queued work or timer of ours starts on the message thread, and none is
    // running there: a host may delete the plug-in on any thread.
    state.stopTimers();
    housekeepingTimer.stop();
    dispatcher.end();
    restoreConnection.reset();
    pluginManager->detachFromProcessor();
    editHistory->detachFromProcessor();

    // The hosted plug-in may outlive this object on a busy message thread; it must not keep a
    // play head that was ours.
    if (auto node = getHostedNode())
        node->getProcessor()->setPlayHead (nullptr);

    auto leftovers = std::make_unique<Leftovers>();
    leftovers->editHistory = std::move (editHistory);
    leftovers->chains = chains.takeAll();
    leftovers->signalChain = std::move (signalChain);
    leftovers->pluginManager = std::move (pluginManager);

    // The graph and the hosted plug-in belong to the message thread, with their timers and
    // pending updates: a host deleting the plug-in elsewhere has them deleted there, before it
    // goes on (a plug-in wrapper may stop its message thread right afterwards).
    foundation::deleteOnMessageThreadAndWait (std::shared_ptr<Leftovers> (std::move (leftovers)), teardownWaitMs);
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
    bypass.prepare (sampleRate, preparedBlockSize);
    audioLatency = getCurrentLatency();
    bypass.setDelay (audioLatency);
    latencyAnnounced.store (true);
    updateLatencySamples();

    callOnMessageThread ([this, sampleRate, samplesPerBlock, generation] { prepareGraph (sampleRate, samplesPerBlock, generation); });
}

void PluginProcessor::prepareGraph (double sampleRate, int blockSize, int generation)
{
    // No block may be inside a node while it is prepared.
    chains.withdrawAndWait();
    getGraph().prepareToPlay (sampleRate, blockSize);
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
    getGraph().releaseResources();
}

void PluginProcessor::reset()
{
    // Everything is reset at the start of the next block, on the audio thread: our nodes take
    // no lock to do so, and the hosted plug-in is reset there under its callback lock, never
    // while it processes. Some hosts call this on the audio thread itself.
    resetRequested.store (true);
}

void PluginProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    foundation::PluginBase<PluginState>::setNonRealtime (isNonRealtime);
    pluginManager->setNonRealtime (isNonRealtime);
    // The graph tells every node, the hosted plug-in among them; it belongs to the message thread.
    callOnMessageThread ([this, isNonRealtime] { getGraph().setNonRealtime (isNonRealtime); });
}

void PluginProcessor::updateGraph()
{
    JUCE_ASSERT_MESSAGE_THREAD
    signalChain->rewire();
    publishChain();
}

void PluginProcessor::publishChain()
{
    if (! signalChain->isBuilt() || graphGeneration < 0)
        return;

    auto chain = signalChain->makeRenderChain (graphBlockSize, graphGeneration);
    publishedHostedLatency.store (chain->getHostedLatency());
    chains.publish (std::move (chain));
    updateLatencySamples();
}

SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& PluginProcessor::getInputSpectrum() noexcept
{
    return signalChain->getInputSpectrum().getTask();
}

SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& PluginProcessor::getOutputSpectrum() noexcept
{
    return signalChain->getOutputSpectrum().getTask();
}

void PluginProcessor::setHostedNode (Node::Ptr node)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto latency = node != nullptr ? juce::jmax (0, node->getProcessor()->getLatencySamples()) : 0;
    signalChain->setHostedNode (std::move (node));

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
        dispatcher.runWhileAlive ([this]
                       {
                           hostedLatencyDirty.store (false);
                           refreshHostedLatency();
                           updateLatencySamples();
                       });
}

void PluginProcessor::hostedPluginEdited (bool byUser)
{
    state.params.bumpStateVersion();
    if (byUser)
        presetManager->markDirty();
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
    return saturationLatency + publishedHostedLatency.load();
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
        audioLatency = saturationLatency + chain->getHostedLatency();
    bypass.setDelay (audioLatency);

    if (chain != nullptr && resetRequested.exchange (false))
    {
        chain->resetOwnStages();
        chain->requestHostedReset();
    }

    const auto powerOn = state.params.power->get();
    const auto offline = isNonRealtime();
    const auto dryWet = juce::jlimit (0.0f, 1.0f, state.params.dryWet->get());
    bypass.setTargets (hostBypassed, powerOn);

    if (chain == nullptr)
    {
        bypass.processWithoutEffect (buffer);
    }
    else
    {
        if (bypass.takeRestart())
            chain->resetOwnStages();

        auto& mixer = signalChain->getMix().getMixer();
        mixer.setWetLatency (static_cast<float> (juce::jlimit (0, DryWetMixerProcessor::maximumWetLatency, audioLatency)));
        piecePlayHead.setSource (getPlayHead(), getSampleRate());

        // A host may send more than it announced (an LV2 host without a block bound): the whole
        // top level goes in announced-size pieces, exactly as if the host had sent those.
        const auto total = buffer.getNumSamples();
        const auto pieceSize = juce::jmin (chain->blockSize, preparedBlockSize);
        for (int start = 0; start < total; start += pieceSize)
        {
            const auto numSamples = juce::jmin (pieceSize, total - start);
            bypass.processPiece (buffer, start, numSamples, [&] (float* const* channels, int n)
                                 {
                                     mixer.setWetMixProportion (dryWet);
                                     mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (channels, SignalChain::numChannels, static_cast<size_t> (n)));
                                     piecePlayHead.setOffset (start);
                                     chain->process (channels, n, &piecePlayHead, offline);
                                 });
        }
    }

    renderingThread.store ({});
    chains.release();
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    foundation::StateSerializer::Overrides overrides;

    // The hosted plug-in's own state travels in "filterState", beside the identifier it
    // belongs to. The value itself is only ever set on the message thread: a host saving from
    // its worker thread gets the fresh text in the block, and the value catches up there, unless
    // another plug-in has been named by then.
    const auto hosted = currentHostedPlugin();
    overrides[PluginNonParameterState::FILE_OR_IDENTIFIER] = hosted.fileOrIdentifier.toStdString();
    if (hosted.fileOrIdentifier.isNotEmpty())
        overrides[PluginNonParameterState::FILTER_STATE] = hosted.state.value_or (juce::String()).toStdString();
    if (hosted.state.has_value())
        state.getDeferredActions().callOnMainThread ([this, hosted]
                                                     {
                                                         if (state.nonParams.fileOrIdentifier.get() == hosted.fileOrIdentifier)
                                                             state.nonParams.filterState.set (*hosted.state);
                                                     });

    state.serialize (destData, versionString, overrides);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    state.deserialize (data, sizeInBytes > 0 ? static_cast<size_t> (sizeInBytes) : 0);
}

} // namespace brantel
