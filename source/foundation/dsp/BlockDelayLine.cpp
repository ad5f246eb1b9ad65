/*
 * Delays audio by whole samples through one ring per channel, with each chunk written and read in
 * at most two straight copies. push() and process() advance the same write position, so a channel
 * can switch between them and keep a continuous history. prepare() creates the rings.
 */
#include "BlockDelayLine.h"

#include <algorithm>

namespace brantel::foundation
{
BlockDelayLine::BlockDelayLine (int maximumDelaySamples)
    : maximumDelay (std::max (0, maximumDelaySamples)),
      ringSize (maximumDelay + chunk)
{
}

void BlockDelayLine::prepare (int numChannels)
{
    rings.assign (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (ringSize), 0.0f));
    writePositions.assign (static_cast<size_t> (numChannels), 0);
}

void BlockDelayLine::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (writePositions.begin(), writePositions.end(), 0);
}

void BlockDelayLine::setDelay (int delaySamples) noexcept
{
    delay = std::clamp (delaySamples, 0, maximumDelay);
}

void BlockDelayLine::writeChunk (int channel, const float* input, int numSamples) noexcept
{
    auto* ring = rings[static_cast<size_t> (channel)].data();
    auto& position = writePositions[static_cast<size_t> (channel)];
    // With a ring of 1124, position 1100 and 100 samples, 24 go to the end of the ring and the
    // other 76 to its start.
    const auto first = std::min (numSamples, ringSize - position);
    std::copy_n (input, first, ring + position);
    std::copy_n (input + first, numSamples - first, ring);
    position = (position + numSamples) % ringSize;
}

void BlockDelayLine::readChunk (int channel, int from, float* output, int numSamples) const noexcept
{
    const auto* ring = rings[static_cast<size_t> (channel)].data();
    const auto first = std::min (numSamples, ringSize - from);
    std::copy_n (ring + from, first, output);
    std::copy_n (ring, numSamples - first, output + first);
}

void BlockDelayLine::push (int channel, const float* input, int numSamples) noexcept
{
    // A negative channel becomes a huge unsigned value and is turned away by the same test, as is
    // any channel before prepare().
    if (static_cast<size_t> (channel) >= rings.size())
        return;

    for (int start = 0; start < numSamples; start += chunk)
        writeChunk (channel, input + start, std::min (chunk, numSamples - start));
}

void BlockDelayLine::process (int channel, const float* input, float* output, int numSamples) noexcept
{
    if (static_cast<size_t> (channel) >= rings.size())
        return;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto count = std::min (chunk, numSamples - start);
        // The chunk's first output is the sample written `delay` places before its first input.
        const auto from = (writePositions[static_cast<size_t> (channel)] + ringSize - delay) % ringSize;
        // The read start is taken before this call moves the write position: with a ring of 1124,
        // position 10 and delay 100 it is 1034. Writing comes first because a delay shorter than
        // the chunk reads samples just written, and because output may overwrite input when both
        // are the same memory.
        writeChunk (channel, input + start, count);
        readChunk (channel, from, output + start, count);
    }
}

} // namespace brantel::foundation
