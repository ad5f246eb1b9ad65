#pragma once

#include <vector>

namespace brantel::foundation
{
/**
    A whole-sample delay that works a block at a time: output[n] = input[n - delay], the same as
    pushing and popping JUCE's non-interpolating DelayLine sample by sample, without its two
    modulo operations per sample. The delay may change between blocks; the new one reads the
    same history at once.

    prepare() and reset() allocate or clear; push() and process() do neither (audio thread).
*/
class BlockDelayLine
{
public:
    explicit BlockDelayLine (int maximumDelaySamples);

    void prepare (int numChannels);
    void reset() noexcept;

    /** Clamped to [0, maximum delay]. */
    void setDelay (int delaySamples) noexcept;
    int getDelay() const noexcept { return delay; }
    int getMaximumDelay() const noexcept { return maximumDelay; }

    /** Adds the samples to the channel's history without reading anything back. */
    void push (int channel, const float* input, int numSamples) noexcept;

    /** Adds the samples and writes the delayed ones; input and output may be the same memory. */
    void process (int channel, const float* input, float* output, int numSamples) noexcept;

private:
    /** Samples handled per step: the ring keeps this much beyond the longest delay, so a step's
        writes never reach the oldest sample that step still has to read. */
    static constexpr int chunk = 1024;

    void writeChunk (int channel, const float* input, int numSamples) noexcept;
    void readChunk (int channel, int from, float* output, int numSamples) const noexcept;

    int maximumDelay = 0;
    int ringSize = 0;
    int delay = 0;
    std::vector<std::vector<float>> rings;
    std::vector<int> writePositions;
};

} // namespace brantel::foundation
