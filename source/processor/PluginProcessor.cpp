#include "PluginProcessor.h"

#include "foundation/threads/MessageThread.h"
#include "gui/PluginEditor.h"
#include "nodes/SpectrumAnalyserProcessor.h"

namespace brantel
{
/**
    What the message thread tears down after the processor: the graph with the hosted plug-in,
    the hosted plug-in's manager and the edit history, deleted there in this order whichever
    thread deletes the processor, and referring to nothing of the processor itself.
*/
struct PluginProcessor::MessageThreadTeardown
{
    ~MessageThreadTeardown()
    {
        editHistory.reset();
        // A plug-in is deactivated before it is deleted, as a host would.
        if (pluginManager != nullptr)
            pluginManager->releaseHostedPlugin();
        engine.reset();
        pluginManager.reset();
    }

    std::unique_ptr<EditHistory> editHistory;
    std::unique_ptr<EffectEngine> engine;
    std::unique_ptr<PluginManager> pluginManager;
};

juce::AudioProcessor::BusesProperties PluginProcessor::busLayout()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

EffectEngine::Owner PluginProcessor::engineOwner()
{
    return { { state.nonParams.fileOrIdentifier, state.nonParams.filterState },
             [this] { return state.isRestoring(); },
             [this] (bool byUser) { hostedPluginEdited (byUser); },
             [this] (int samples) { setLatencySamples (samples); },
             dispatcher };
}

PluginProcessor::PluginProcessor()
    : foundation::PluginBase<PluginState> (busLayout()),
      presetManager (std::make_unique<PresetManager> (state, *this, versionString, *state.params.stateVersionNum)),
      engine (std::make_unique<EffectEngine> (state.params, engineOwner())),
      pluginManager (std::make_unique<PluginManager> (*engine))
{
    // The graph builds itself on the message thread; built anywhere else, it would be read
    // there while this thread is still adding to it. A host constructing the plug-in on its own
    // thread gets the graph a moment later: until then, and until it is prepared, blocks go
    // through the latency-matched delay.
    dispatcher.callOnMessageThread ([this] { engine->build(); });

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

    catchUpTimer.start (catchUpIntervalMs);
}

PluginProcessor::~PluginProcessor()
{
    // From here on no queued work or timer of ours starts on the message thread, and none is
    // running there: a host may delete the plug-in on any thread.
    state.stopTimers();
    catchUpTimer.stop();
    dispatcher.end();
    restoreConnection.reset();
    pluginManager->detachFromProcessor();
    editHistory->detachFromProcessor();

    // The hosted plug-in may outlive this object on a busy message thread; it must not keep a
    // play head that was ours.
    if (auto node = getHostedNode())
        node->getProcessor()->setPlayHead (nullptr);

    auto teardown = std::make_shared<MessageThreadTeardown>();
    teardown->editHistory = std::move (editHistory);
    teardown->engine = std::move (engine);
    teardown->pluginManager = std::move (pluginManager);

    // The graph and the hosted plug-in belong to the message thread, with their timers and
    // pending updates: a host deleting the plug-in elsewhere has them deleted there, before it
    // goes on (a plug-in wrapper may stop its message thread right afterwards).
    foundation::deleteOnMessageThreadAndWait (std::move (teardown), teardownWaitMs);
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

void PluginProcessor::hostedPluginEdited (bool byUser)
{
    state.params.bumpStateVersion();
    if (byUser)
        presetManager->markDirty();
}

void PluginProcessor::catchUp()
{
    engine->catchUpWithTheAudioThread();
    pluginManager->handleDeferredChanges();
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

    // Everything the audio thread owns is ready before this returns, so the first block is
    // latency-matched whatever happened before, even while the graph is still being prepared.
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    bypass.prepare (sampleRate, preparedBlockSize);
    engine->prepare (sampleRate, samplesPerBlock);
    bypass.setDelay (engine->getCurrentLatency());
}

void PluginProcessor::releaseResources()
{
    engine->release();
}

void PluginProcessor::reset()
{
    // Everything is reset at the start of the next block, on the audio thread: our nodes take
    // no lock to do so, and the hosted plug-in is reset there under its callback lock, never
    // while it processes. Some hosts call this on the audio thread itself.
    engine->requestReset();
}

void PluginProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    foundation::PluginBase<PluginState>::setNonRealtime (isNonRealtime);
    pluginManager->setNonRealtime (isNonRealtime);
    engine->setNonRealtime (isNonRealtime);
}

SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& PluginProcessor::getInputSpectrum() noexcept
{
    return engine->getStages().getInputSpectrum().getTask();
}

SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& PluginProcessor::getOutputSpectrum() noexcept
{
    return engine->getStages().getOutputSpectrum().getTask();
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
    EffectEngine::Block block (*engine, getPlayHead(), isNonRealtime());
    bypass.setDelay (block.getLatency());
    bypass.setTargets (hostBypassed, state.params.power->get());

    if (! block.hasChain())
        return bypass.processWithoutEffect (buffer);

    if (bypass.takeRestart())
        block.restart();

    // A host may send more than it announced (an LV2 host without a block bound): the whole
    // top level goes in announced-size pieces, exactly as if the host had sent those.
    const auto dryWet = juce::jlimit (0.0f, 1.0f, state.params.dryWet->get());
    const auto pieceSize = juce::jmin (block.getMaximumPieceSize(), preparedBlockSize);
    for (int start = 0; start < buffer.getNumSamples(); start += pieceSize)
        bypass.processPiece (buffer, start, juce::jmin (pieceSize, buffer.getNumSamples() - start),
                             [&] (float* const* channels, int n) { block.process (channels, n, start, dryWet); });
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
