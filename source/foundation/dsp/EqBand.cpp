#include "EqBand.h"

#include <algorithm>
#include <cassert>

namespace brantel::foundation::equaliser
{
namespace
{
    /**
        One sample of a transposed direct form II biquad, whose two states stay well scaled when
        the coefficients move. Each sample waits on the one before; the terms without y are
        summed first, so the wait is one multiply and two additions rather than a multiply and
        three. Coefficients come as doubles or already broadcast.
    */
    template <typename Coef>
    DoubleVec biquadSample (Coef b0, Coef b1, Coef b2, Coef a1, Coef a2, DoubleVec x, DoubleVec& z1, DoubleVec& z2) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }
} // namespace

EqBand::EqBand()
{
    for (auto& typeStates : states)
        typeStates.resize (1);
}

void EqBand::prepare (double newSampleRate, int maximumBlockSize, int numVecChannels)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (maximumBlockSize, 1);

    for (auto* smoother : { &freqSmoother, &qSmoother, &gainSmoother })
    {
        smoother->prepare (sampleRate, maxBlockSize);
        smoother->setRampLength (rampSeconds);
    }

    for (auto& typeStates : states)
        typeStates.assign (static_cast<size_t> (std::max (numVecChannels, 1)), State {});

    const auto size = static_cast<size_t> (maxBlockSize);
    coefs.resize (size);
    anchors.resize (size + 2);
    prevTypeCoefs.resize (size);
    prevTypeBuffer.resize (size);
    dryBuffer.resize (size);

    reset();
}

void EqBand::reset() noexcept
{
    for (int t = 0; t < numFilterTypes; ++t)
        clearStates (static_cast<FilterType> (t));

    for (auto* smoother : { &freqSmoother, &qSmoother, &gainSmoother })
        smoother->snapToTarget();
    lastCoefsValid.fill (false);

    prevType = type;
    prevOn = on;
}

void EqBand::clearStates (FilterType forType) noexcept
{
    auto& typeStates = states[static_cast<size_t> (forType)];
    std::fill (typeStates.begin(), typeStates.end(), State {});
}

bool EqBand::statesAreSilent (FilterType forType) const noexcept
{
    alignas (16) double lanes[DoubleVec::size];
    for (const auto& state : states[static_cast<size_t> (forType)])
        for (const auto& z : { state.z1, state.z2 })
        {
            xsimd::abs (z).store_aligned (lanes);
            // Written so that a NaN counts as sounding.
            for (const auto lane : lanes)
                if (! (lane < silentState))
                    return false;
        }
    return true;
}

bool EqBand::isInert() const noexcept
{
    if (! on && ! prevOn)
        return true;

    // At exactly unity gain both designs give a filter whose numerator equals its denominator
    // (to rounding), whatever the frequency and Q; only a cross-fade or the ringing of an
    // earlier gain could still sound.
    return skipsInertBlocks && on && prevOn && type == prevType && ! gainSmoother.isSmoothing()
           && gainSmoother.getTargetValue() == 1.0 && statesAreSilent (type);
}

void EqBand::passThrough (int numSamples) noexcept
{
    if (! on && ! prevOn)
    {
        reset();
        return;
    }

    // The frequency and Q may glide meanwhile: the next ramp that filters starts from the
    // design at their present values, as it would have after filtering.
    const auto ramping = freqSmoother.process (numSamples) | qSmoother.process (numSamples) | gainSmoother.process (numSamples);
    const auto t = static_cast<size_t> (type);
    if (ramping || ! lastCoefsValid[t])
    {
        lastCoefs[t] = designAt (type, numSamples - 1);
        lastCoefsValid[t] = true;
    }
    for (size_t other = 0; other < lastCoefsValid.size(); ++other)
        if (other != t)
            lastCoefsValid[other] = false;

    // What is left in them is below silentState, and a unity filter would only let it ring.
    clearStates (type);
}

BiquadCoefs EqBand::designAt (FilterType forType, int i) const noexcept
{
    return design::calculate (forType, freqSmoother.getSmoothedBuffer()[i], qSmoother.getSmoothedBuffer()[i],
                              gainSmoother.getSmoothedBuffer()[i], sampleRate);
}

int EqBand::designIntervalAt (int i, int numSamples) const noexcept
{
    if (i + 1 >= numSamples)
        return 1;

    // A geometric ramp changes each value by the same ratio every sample.
    auto change = 0.0;
    for (const auto* values : { freqSmoother.getSmoothedBuffer(), qSmoother.getSmoothedBuffer(), gainSmoother.getSmoothedBuffer() })
        change = std::max (change, std::abs (values[i + 1] / values[i] - 1.0));

    if (change * maxDesignInterval <= maxChangePerDesign)
        return maxDesignInterval;
    return std::max (minDesignInterval, static_cast<int> (maxChangePerDesign / change));
}

int EqBand::designAnchors (FilterType forType, int numSamples) noexcept
{
    // A full design costs about as much as filtering dozens of samples, so during a ramp the
    // coefficients are designed at anchors and interpolated linearly between them. The path is
    // continuous (each segment starts where the last one ended, in the previous block too), and
    // a blend of two stable biquads stays stable (the stability triangle is convex). The sample
    // where the ramps end is an anchor, so from there on the design is the exact target's.
    const auto t = static_cast<size_t> (forType);
    const auto* freq = freqSmoother.getSmoothedBuffer();
    const auto* q = qSmoother.getSmoothedBuffer();
    const auto* gain = gainSmoother.getSmoothedBuffer();
    auto settledFrom = numSamples - 1;
    while (settledFrom > 0 && freq[settledFrom - 1] == freq[numSamples - 1] && q[settledFrom - 1] == q[numSamples - 1]
           && gain[settledFrom - 1] == gain[numSamples - 1])
        --settledFrom;

    // The first anchor is where the last block ended (index -1), or for a type that was not
    // running, its design at the block's first sample.
    int count = 0;
    anchors[static_cast<size_t> (count++)] = lastCoefsValid[t] ? Anchor { -1, lastCoefs[t] } : Anchor { 0, designAt (forType, 0) };

    for (auto from = anchors[0].index; from < settledFrom;)
    {
        const auto to = std::min (from + designIntervalAt (std::max (from, 0), numSamples), settledFrom);
        anchors[static_cast<size_t> (count++)] = { to, designAt (forType, to) };
        from = to;
    }

    lastCoefs[t] = anchors[static_cast<size_t> (count - 1)].coefs;
    lastCoefsValid[t] = true;
    return count;
}

void EqBand::designCoefs (FilterType forType, bool perSample, int numSamples, std::vector<BiquadCoefs>& dest) noexcept
{
    if (! perSample)
    {
        const auto t = static_cast<size_t> (forType);
        dest[0] = designAt (forType, 0);
        lastCoefs[t] = dest[0];
        lastCoefsValid[t] = true;
        return;
    }

    const auto count = designAnchors (forType, numSamples);
    if (anchors[0].index == 0)
        dest[0] = anchors[0].coefs;
    for (int a = 1; a < count; ++a)
    {
        const auto& [from, fromCoefs] = anchors[static_cast<size_t> (a - 1)];
        const auto& [to, toCoefs] = anchors[static_cast<size_t> (a)];
        const auto step = 1.0 / static_cast<double> (to - from);
        for (int i = from + 1; i < to; ++i)
            dest[static_cast<size_t> (i)] = interpolate (fromCoefs, toCoefs, static_cast<double> (i - from) * step);
        dest[static_cast<size_t> (to)] = toCoefs;
    }
    const auto& last = anchors[static_cast<size_t> (count - 1)];
    std::fill (dest.begin() + last.index + 1, dest.begin() + numSamples, last.coefs);
}

void EqBand::filterBetweenAnchors (int numAnchors, State& state, DoubleVec* data, int numSamples) const noexcept
{
    // As designCoefs() and filter() together, value for value, but each sample's coefficients
    // are interpolated where they are used: writing five doubles per sample to memory and
    // reading them back cost more than the filtering.
    auto z1 = state.z1;
    auto z2 = state.z2;
    const auto run = [&] (const BiquadCoefs& k, int i) { data[i] = biquadSample (k.b0, k.b1, k.b2, k.a1, k.a2, data[i], z1, z2); };

    if (anchors[0].index == 0)
        run (anchors[0].coefs, 0);
    for (int a = 1; a < numAnchors; ++a)
    {
        const auto& [from, fromCoefs] = anchors[static_cast<size_t> (a - 1)];
        const auto& [to, toCoefs] = anchors[static_cast<size_t> (a)];
        const auto step = 1.0 / static_cast<double> (to - from);
        for (int i = from + 1; i < to; ++i)
            run (interpolate (fromCoefs, toCoefs, static_cast<double> (i - from) * step), i);
        run (toCoefs, to);
    }
    const auto& last = anchors[static_cast<size_t> (numAnchors - 1)];
    for (int i = last.index + 1; i < numSamples; ++i)
        run (last.coefs, i);

    state.z1 = z1;
    state.z2 = z2;
}

void EqBand::filter (const BiquadCoefs* c, bool perSample, State& state, DoubleVec* data, int numSamples) noexcept
{
    auto z1 = state.z1;
    auto z2 = state.z2;
    if (perSample)
    {
        for (int i = 0; i < numSamples; ++i)
            data[i] = biquadSample (c[i].b0, c[i].b1, c[i].b2, c[i].a1, c[i].a2, data[i], z1, z2);
    }
    else
    {
        // Broadcast once rather than every sample.
        const DoubleVec b0 (c[0].b0), b1 (c[0].b1), b2 (c[0].b2), a1 (c[0].a1), a2 (c[0].a2);
        for (int i = 0; i < numSamples; ++i)
            data[i] = biquadSample (b0, b1, b2, a1, a2, data[i], z1, z2);
    }
    state.z1 = z1;
    state.z2 = z2;
}

void EqBand::process (DoubleVec* const* channels, int numVecChannels, int numSamples) noexcept
{
    assert (numSamples <= maxBlockSize);
    if (numSamples <= 0)
        return;

    passedThrough = isInert();
    if (passedThrough)
    {
        passThrough (numSamples);
        return;
    }

    // Every smoother must advance, so no short-circuit here.
    const auto ramping = freqSmoother.process (numSamples) | qSmoother.process (numSamples) | gainSmoother.process (numSamples);
    const auto typeChanged = type != prevType;
    const auto onChanged = on != prevOn;

    const auto fused = ramping && ! typeChanged;
    const auto numAnchors = fused ? designAnchors (type, numSamples) : 0;
    if (! fused)
        designCoefs (type, ramping, numSamples, coefs);
    if (typeChanged)
        designCoefs (prevType, ramping, numSamples, prevTypeCoefs);
    for (int t = 0; t < numFilterTypes; ++t)
        if (t != static_cast<int> (type) && ! (typeChanged && t == static_cast<int> (prevType)))
            lastCoefsValid[static_cast<size_t> (t)] = false;

    const auto step = 1.0 / static_cast<double> (numSamples);
    const auto numChannels = std::min (numVecChannels, static_cast<int> (states[0].size()));
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = channels[ch];
        if (onChanged)
            std::copy (data, data + numSamples, dryBuffer.begin());

        if (typeChanged)
        {
            std::copy (data, data + numSamples, prevTypeBuffer.begin());
            filter (prevTypeCoefs.data(), ramping, states[static_cast<size_t> (prevType)][static_cast<size_t> (ch)], prevTypeBuffer.data(), numSamples);
        }

        auto& state = states[static_cast<size_t> (type)][static_cast<size_t> (ch)];
        if (fused)
            filterBetweenAnchors (numAnchors, state, data, numSamples);
        else
            filter (coefs.data(), ramping, state, data, numSamples);

        if (typeChanged)
            for (int i = 0; i < numSamples; ++i)
            {
                const DoubleVec newWeight (static_cast<double> (i) * step);
                const auto& old = prevTypeBuffer[static_cast<size_t> (i)];
                data[i] = old + (data[i] - old) * newWeight;
            }

        if (onChanged)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto rising = static_cast<double> (i) * step;
                const DoubleVec wetWeight (on ? rising : 1.0 - rising);
                const auto& dry = dryBuffer[static_cast<size_t> (i)];
                data[i] = dry + (data[i] - dry) * wetWeight;
            }
    }

    if (typeChanged)
    {
        // The faded-out type starts from silence when it is chosen again, not from stale ringing.
        clearStates (prevType);
        prevType = type;
    }
    prevOn = on;
}

} // namespace brantel::foundation::equaliser
