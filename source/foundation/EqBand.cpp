/*
 * Runs one filter band over blocks of vector samples, spreading type changes and on/off switches
 * over a block instead of jumping. A block advances the three smoothers, turns their values into
 * coefficients, and filters the channels in place with the state kept for that type and channel. A
 * new type fades in from the previous one, and switching on or off fades against the dry input.
 * prepare() must have sized the buffers before process() runs.
 */
#include "EqBand.h"

#include <algorithm>
#include <cassert>

namespace brantel::foundation::eq
{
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

    // With the previous values equal to the current ones, the next block starts without a
    // crossfade.
    prevType = type;
    prevOn = on;
}

void EqBand::clearStates (FilterType forType) noexcept
{
    auto& typeStates = states[static_cast<size_t> (forType)];
    std::fill (typeStates.begin(), typeStates.end(), State {});
}

void EqBand::designCoefs (FilterType forType, bool perSample, int numSamples, std::vector<BiquadCoefs>& dest) const noexcept
{
    const auto* freq = freqSmoother.getSmoothedBuffer();
    const auto* q = qSmoother.getSmoothedBuffer();
    const auto* gain = gainSmoother.getSmoothedBuffer();
    // With steady parameters one coefficient set serves the whole block, and filter() then reads
    // index 0 alone.
    const auto count = perSample ? numSamples : 1;
    for (int i = 0; i < count; ++i)
        dest[static_cast<size_t> (i)] = design::calculate (forType, freq[i], q[i], gain[i], sampleRate);
}

void EqBand::filter (const BiquadCoefs* c, bool perSample, State& state, DoubleVec* data, int numSamples) noexcept
{
    // Transposed direct form II: its two states stay well scaled when the coefficients move.
    auto z1 = state.z1;
    auto z2 = state.z2;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto& k = perSample ? c[i] : c[0];
        const auto x = data[i];
        const auto y = k.b0 * x + z1;
        // z1 takes in the old z2, so it has to be updated before z2 is overwritten.
        z1 = k.b1 * x - k.a1 * y + z2;
        z2 = k.b2 * x - k.a2 * y;
        data[i] = y;
    }
    state.z1 = z1;
    state.z2 = z2;
}

void EqBand::process (DoubleVec* const* channels, int numVecChannels, int numSamples) noexcept
{
    assert (numSamples <= maxBlockSize);
    if (numSamples <= 0)
        return;

    if (! on && ! prevOn)
    {
        // A band that is off and was off in the last block leaves the audio untouched. Resetting
        // here lets parameter and type changes made meanwhile take hold without a ramp, and the
        // filter starts from cleared states when it is switched on.
        reset();
        return;
    }

    // Every smoother must advance, so no short-circuit here.
    const auto ramping = freqSmoother.process (numSamples) | qSmoother.process (numSamples) | gainSmoother.process (numSamples);
    // These compare with the last block, so several changes between two blocks count as one, and a
    // change undone in between counts as none.
    const auto typeChanged = type != prevType;
    const auto onChanged = on != prevOn;

    designCoefs (type, ramping, numSamples, coefs);
    if (typeChanged)
        designCoefs (prevType, ramping, numSamples, prevTypeCoefs);

    const auto step = 1.0 / static_cast<double> (numSamples);
    // Vector channels beyond the prepared count have no filter state and pass through unchanged.
    const auto numChannels = std::min (numVecChannels, static_cast<int> (states[0].size()));
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = channels[ch];
        if (onChanged)
            std::copy (data, data + numSamples, dryBuffer.begin());

        if (typeChanged)
        {
            // The old type needs the same unfiltered input, so it is copied before the new type
            // overwrites data below.
            std::copy (data, data + numSamples, prevTypeBuffer.begin());
            filter (prevTypeCoefs.data(), ramping, states[static_cast<size_t> (prevType)][static_cast<size_t> (ch)], prevTypeBuffer.data(), numSamples);
        }

        filter (coefs.data(), ramping, states[static_cast<size_t> (type)][static_cast<size_t> (ch)], data, numSamples);

        if (typeChanged)
            for (int i = 0; i < numSamples; ++i)
            {
                // For 4 samples the weights are 0, 0.25, 0.5 and 0.75: the block opens wholly on
                // the old type, and the next one continues with the new type alone.
                const DoubleVec newWeight (static_cast<double> (i) * step);
                const auto& old = prevTypeBuffer[static_cast<size_t> (i)];
                data[i] = old + (data[i] - old) * newWeight;
            }

        // This comes after the type fade, so a block with both changes blends the dry input with
        // the already mixed types. Switching off over 4 samples gives wet weights 1, 0.75, 0.5 and
        // 0.25.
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

} // namespace brantel::foundation::eq
