#include "RenderChain.h"

namespace brantel
{
namespace
{
    constexpr int chainChannels = 2;

    // Room for what a hosted plug-in might write into its MIDI buffer in one block, so that
    // doing so does not allocate.
    constexpr int midiBytesReserved = 4096;
} // namespace

RenderChain::RenderChain (std::vector<Node::Ptr> nodesInOrder, Node::Ptr hostedNode, int maximumBlockSize, int settingsGeneration)
    : nodes (std::move (nodesInOrder)),
      hosted (hostedNode != nullptr ? hostedNode->getProcessor() : nullptr),
      blockSize (juce::jmax (1, maximumBlockSize)),
      generation (settingsGeneration)
{
    for (const auto& node : nodes)
        stages.push_back (node->getProcessor());

    if (hosted != nullptr)
    {
        mainInputs = hosted->getMainBusNumInputChannels();
        mainOutputs = hosted->getMainBusNumOutputChannels();
        hostedBuffer.setSize (juce::jmax (chainChannels, hosted->getTotalNumInputChannels(), hosted->getTotalNumOutputChannels()), blockSize);
        hostedLatency.store (juce::jmax (0, hosted->getLatencySamples()));
    }
    midi.ensureSize (midiBytesReserved);
}

void RenderChain::process (float* const* channels, int numSamples, juce::AudioPlayHead* playHead, bool offline) noexcept
{
    jassert (numSamples <= blockSize);
    for (auto* stage : stages)
    {
        if (stage == hosted)
        {
            processHosted (channels, numSamples, playHead, offline);
            continue;
        }

        // Our own nodes: stereo, in place, no MIDI.
        juce::AudioBuffer<float> view (channels, chainChannels, numSamples);
        stage->processBlock (view, midi);
    }
}

void RenderChain::processHosted (float* const* channels, int numSamples, juce::AudioPlayHead* playHead, bool offline) noexcept
{
    // Without a main bus on either side there is nothing it could be given or give back.
    if (mainInputs == 0 || mainOutputs == 0)
        return;

    // Offline, nobody waits for the block: it waits for the plug-in instead.
    if (offline)
    {
        const juce::ScopedLock lock (hosted->getCallbackLock());
        if (! hosted->isSuspended())
            runHosted (channels, numSamples, playHead);
        return;
    }

    // Busy (its state being applied, a swap under way) or suspended: the slot hands its input
    // on unchanged, so the wet path keeps sounding instead of dropping out for a block.
    const juce::ScopedTryLock lock (hosted->getCallbackLock());
    if (lock.isLocked() && ! hosted->isSuspended())
        runHosted (channels, numSamples, playHead);
}

void RenderChain::runHosted (float* const* channels, int numSamples, juce::AudioPlayHead* playHead) noexcept
{
    if (hostedResetPending)
    {
        hosted->reset();
        hostedResetPending = false;
    }

    // Only the main buses carry our audio, and they come first in the plug-in's buffer. A mono
    // input hears both sides; any other input bus (a side-chain it would not give up) hears
    // silence, and channels it only writes start silent.
    if (mainInputs == 1)
    {
        juce::FloatVectorOperations::copyWithMultiply (hostedBuffer.getWritePointer (0), channels[0], 0.5f, numSamples);
        juce::FloatVectorOperations::addWithMultiply (hostedBuffer.getWritePointer (0), channels[1], 0.5f, numSamples);
    }
    else
    {
        for (int ch = 0; ch < chainChannels; ++ch)
            hostedBuffer.copyFrom (ch, 0, channels[ch], numSamples);
    }

    for (int ch = juce::jmin (mainInputs, chainChannels); ch < hostedBuffer.getNumChannels(); ++ch)
        hostedBuffer.clear (ch, 0, numSamples);

    juce::AudioBuffer<float> view (hostedBuffer.getArrayOfWritePointers(), hostedBuffer.getNumChannels(), numSamples);
    midi.clear();
    hosted->setPlayHead (playHead);
    hosted->processBlock (view, midi);
    midi.clear();

    // A mono output sounds on both sides; any other output bus is left unheard.
    for (int ch = 0; ch < chainChannels; ++ch)
        juce::FloatVectorOperations::copy (channels[ch], hostedBuffer.getReadPointer (juce::jmin (ch, mainOutputs - 1)), numSamples);
}

void RenderChain::resetOwnStages() noexcept
{
    for (auto* stage : stages)
        if (stage != hosted)
            stage->reset();
}

} // namespace brantel
