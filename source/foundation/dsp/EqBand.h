#pragma once

#include "MultiplicativeBufferSmoother.h"
#include "SecondOrderDesign.h"

#include <xsimd/xsimd.hpp>

#include <array>
#include <vector>

namespace brantel::foundation::equaliser
{
/** Two channels of 64-bit samples side by side in one SSE register. */
using DoubleVec = xsimd::batch<double, xsimd::sse2>;

/**
    One second-order EQ band (low shelf, bell or high shelf) over two-lane 64-bit vectors.

    Frequency, Q and linear gain glide exponentially over rampSeconds. While any of them moves, the
    coefficients are designed exactly at anchors (closer together the faster the values move, at
    the sample a ramp ends and at the block's last sample) and interpolated linearly in between;
    otherwise once per block.
    Each filter type keeps its own
    state, so a change of type filters one block with both and cross-fades linearly between them;
    switching the band on or off cross-fades between the dry and the filtered signal over one block.
*/
class EqBand
{
public:
    static constexpr double rampSeconds = 0.05;
    /** Samples between exact coefficient designs while a ramp runs: as many as keep every value's
        change between two designs within maxChangePerDesign, and within these limits. */
    static constexpr int minDesignInterval = 4;
    static constexpr int maxDesignInterval = 32;
    static constexpr double maxChangePerDesign = 0.01;
    /** Below this in every filter state (about -240 dB full scale) what the band still rings is
        far beneath a float step of any audible sample, and an inert band stops filtering. */
    static constexpr double silentState = 1.0e-12;

    EqBand();

    /** Sizes every buffer for blocks of up to maximumBlockSize samples on numVecChannels vectors. */
    void prepare (double sampleRate, int maximumBlockSize, int numVecChannels);

    void setCutoffFrequency (double hz) noexcept { freqSmoother.setTargetValue (hz); }
    void setQValue (double q) noexcept { qSmoother.setTargetValue (q); }
    void setGain (double linearGain) noexcept { gainSmoother.setTargetValue (linearGain); }
    void setFilterType (FilterType newType) noexcept { type = newType; }
    void setOn (bool shouldBeOn) noexcept { on = shouldBeOn; }

    /** Clears every type's filter state, snaps the smoothers and forgets pending type or on changes. */
    void reset() noexcept;

    /**
        Filters numSamples (at most the prepared block size) of each vector channel in place, or
        leaves them as they are when isInert(): the glides still advance, so filtering takes up
        again where the settings lead.
    */
    void process (DoubleVec* const* channels, int numVecChannels, int numSamples) noexcept;

    /**
        True when the next block would come out as it went in: the band off, or on and settled at
        unity gain (which every shape and design turns into no filter, to rounding, whatever
        the frequency and Q) with the ringing of its last boost or cut died away. A caller may then
        spare the audio any work of its own, but must still call process().
    */
    bool isInert() const noexcept;

    /** Whether the last process() left the audio as it was. */
    bool passedLastBlockThrough() const noexcept { return passedThrough; }

    /** On by default; off only to hear what filtering an inert block would have given. */
    void setSkipsInertBlocks (bool shouldSkip) noexcept { skipsInertBlocks = shouldSkip; }

    FilterType getFilterType() const noexcept { return type; }
    bool isOn() const noexcept { return on; }
    const MultiplicativeBufferSmoother& getFrequencySmoother() const noexcept { return freqSmoother; }
    const MultiplicativeBufferSmoother& getQSmoother() const noexcept { return qSmoother; }
    const MultiplicativeBufferSmoother& getGainSmoother() const noexcept { return gainSmoother; }

private:
    struct State
    {
        // Parentheses: a braced single value would pick the initializer-list constructor and read past it.
        DoubleVec z1 = DoubleVec (0.0), z2 = DoubleVec (0.0);
    };

    struct Anchor
    {
        int index; // -1: the previous block's last sample
        BiquadCoefs coefs;
    };

    static BiquadCoefs interpolate (const BiquadCoefs& a, const BiquadCoefs& b, double w) noexcept
    {
        const auto lerp = [w] (double from, double to) { return from + (to - from) * w; };
        return { lerp (a.b0, b.b0), lerp (a.b1, b.b1), lerp (a.b2, b.b2), lerp (a.a1, b.a1), lerp (a.a2, b.a2) };
    }

    /** Designs a ramping block's anchors into anchors; returns how many. */
    int designAnchors (FilterType forType, int numSamples) noexcept;
    void designCoefs (FilterType forType, bool perSample, int numSamples, std::vector<BiquadCoefs>& dest) noexcept;
    void filterBetweenAnchors (int numAnchors, State& state, DoubleVec* data, int numSamples) const noexcept;
    BiquadCoefs designAt (FilterType forType, int sample) const noexcept;
    int designIntervalAt (int sample, int numSamples) const noexcept;
    static void filter (const BiquadCoefs* coefs, bool perSample, State& state, DoubleVec* data, int numSamples) noexcept;
    void clearStates (FilterType forType) noexcept;
    bool statesAreSilent (FilterType forType) const noexcept;
    void passThrough (int numSamples) noexcept;

    MultiplicativeBufferSmoother freqSmoother { 1000.0 }, qSmoother { 0.71 }, gainSmoother { 1.0 };
    FilterType type = FilterType::bell, prevType = FilterType::bell;
    bool on = true, prevOn = true;
    bool skipsInertBlocks = true, passedThrough = false;
    double sampleRate = 48000.0;
    int maxBlockSize = 0;

    std::array<std::vector<State>, numFilterTypes> states;
    std::vector<BiquadCoefs> coefs, prevTypeCoefs;
    std::vector<Anchor> anchors;
    // Each type's coefficients at the last sample it filtered, where the next ramp segment starts;
    // valid only while that type was designed in the previous block.
    std::array<BiquadCoefs, numFilterTypes> lastCoefs {};
    std::array<bool, numFilterTypes> lastCoefsValid {};
    std::vector<DoubleVec> prevTypeBuffer, dryBuffer;
};

} // namespace brantel::foundation::equaliser
