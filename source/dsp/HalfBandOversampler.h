#pragma once

#include "SimdKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brantel
{
/**
    2x up- and down-sampler with linear-phase half-band FIR filters, computing the same thing as
    juce::dsp::Oversampling<float> (one stage, filterHalfBandFIREquiripple, maximum quality,
    integer latency): the same filters from JUCE's own designer and the same summation order, so
    the same output and the same whole-sample latency.

    It is faster because it never shifts a state line: each block is convolved from a contiguous
    history-plus-block buffer, only the non-zero taps are visited, the two taps of a symmetric
    pair share one multiply, and consecutive outputs are computed side by side in a register
    (four with SSE2, eight with AVX2, where a fused multiply-add rounds once instead of twice).

    prepare() allocates; processSamplesUp() and processSamplesDown() do not. Up and down always
    come in pairs with the same number of host samples, as with JUCE's class.
*/
class HalfBandOversampler
{
public:
    static constexpr int factor = 2;

    // What JUCE's Oversampling asks of its first (and here only) maximum-quality equiripple stage.
    static constexpr float transitionWidthUp = 0.10f * 0.5f;
    static constexpr float stopbandDbUp = -90.0f;
    static constexpr float transitionWidthDown = 0.12f * 0.5f;
    static constexpr float stopbandDbDown = -75.0f;

    HalfBandOversampler();

    /** Sizes every buffer for blocks of up to maximumHostSamples. Message thread. */
    void prepare (int numChannels, int maximumHostSamples);

    /** Clears the filter histories and the all-pass; keeps the buffers. */
    void reset() noexcept;

    /**
        Upsamples the block into the internal buffer and returns a view of it (twice as many
        samples). Returns an empty block before prepare().
    */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Filters the internal buffer back down into the block, which has the up-call's length. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    /** Whole host samples from input to output. */
    float getLatencyInSamples() const noexcept { return latency; }

private:
    /** The non-zero half of a symmetric half-band FIR: pair taps, the centre tap, and the centre lag. */
    struct HalfBand
    {
        std::vector<float> pairTaps; // fir[0], fir[2], ... up to the centre, scaled, each eight times over
        float centreTap = 0.0f;
        int centreLag = 0; // (order / 2), odd for these designs

        void design (float transitionWidth, float stopbandDb, float scale);
        int order() const noexcept { return 2 * centreLag; }
    };

    HalfBand up, down;
    const simd::Kernels* kernels = &simd::activeKernels();

    // Per channel: [history | block] lines, so every tap reads contiguous memory.
    int upHistory = 0, downEvenHistory = 0, downOddHistory = 0;
    std::vector<std::vector<float>> upLines, downEvenLines, downOddLines;

    juce::AudioBuffer<float> oversampled;
    int maximumHostSamples = 0;

    float latency = 0.0f;
};

} // namespace brantel
