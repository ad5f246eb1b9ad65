#pragma once

#include "foundation/dsp/EqBand.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brantel
{
/**
    The focus band as a processing block. The inverse flavour applies the same band with its gain
    negated in dB, so an Eq followed by its inverse cancels wherever nothing nonlinear sits between.
    Audio is filtered in 64-bit, channel pairs sharing one SSE vector.
*/
class Eq
{
public:
    using Band = foundation::equaliser::BandSettings;

    explicit Eq (bool inverse);

    /** Takes effect from the next block on (or from prepare()), gliding to it; the inverse negates the gain. */
    void setBand (const Band& newBand) noexcept { settings = newBand; }

    /**
        Switches the band off (its input passes unchanged) or on again, crossfading over a block.
        The effect's own bands stay on: its master switch fades the whole effect out instead.
    */
    void setOn (bool shouldBeOn) noexcept { on = shouldBeOn; }

    /** The band as it is applied: the gain negated for the inverse. */
    Band getAppliedBand() const noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

    /** Whether the last block was left as it came, the band being inert (see EqBand::isInert). */
    bool passedLastBlockThrough() const noexcept { return band.passedLastBlockThrough(); }

    /** See EqBand::setSkipsInertBlocks. */
    void setSkipsInertBlocks (bool shouldSkip) noexcept { band.setSkipsInertBlocks (shouldSkip); }

private:
    void applyParams() noexcept;
    void processChunk (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    const bool inverse;
    Band settings;

    foundation::equaliser::EqBand band;

    std::vector<foundation::equaliser::DoubleVec> vecBuffer;
    std::vector<foundation::equaliser::DoubleVec*> vecChannels;
    int maxBlockSize = 0;
    int numPreparedChannels = 0;
    bool on = true;
};

} // namespace brantel
