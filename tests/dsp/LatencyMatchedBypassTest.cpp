#include "dsp/LatencyMatchedBypass.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace brantel
{
namespace
{
    // Fades of 64 and 32 samples at this rate: every step of a fade is a power of two, so the
    // fades' gains are exact and so are the expected samples.
    constexpr double rate = 64000.0;
    constexpr int hostFade = 64;
    constexpr int switchFade = 32;
    constexpr int maximumDelay = 8192;

    /** What the bypass is set to for a block. */
    struct Targets
    {
        bool hostBypassed;
        bool effectOn;
    };

    /**
        A bypass fed block by block as the processor feeds it, around an effect that halves and
        inverts (exact in floating point), and that notes what it was handed and when it ran.
    */
    struct Player
    {
        Player (int maximumBlockSize, int delay)
        {
            bypass.prepare (rate, maximumBlockSize);
            bypass.setDelay (delay);
        }

        static float effectOf (float x) { return -0.5f * x; }

        /** Plays the buffer in place, in blocks of blockSize, each with the targets given for its start. */
        void play (juce::AudioBuffer<float>& buffer, int blockSize, const std::function<Targets (int start)>& targetsAt)
        {
            const auto input = buffer;
            for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            {
                const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
                const auto targets = targetsAt (start);
                bypass.setTargets (targets.hostBypassed, targets.effectOn);
                if (bypass.takeRestart())
                    restarts.push_back (start);

                bypass.processPiece (buffer, start, n, [&] (float* const* channels, int numSamples)
                                     {
                                         EXPECT_EQ (numSamples, n);
                                         if (firstEffected < 0)
                                             firstEffected = start;
                                         effectedSamples += numSamples;
                                         endOfEffected = start + numSamples;
                                         for (int ch = 0; ch < LatencyMatchedBypass::numChannels; ++ch)
                                         {
                                             for (int i = 0; i < numSamples; ++i)
                                             {
                                                 // Each of the buffer's own channels holds the piece's input.
                                                 if (ch < input.getNumChannels() && channels[ch][i] != input.getSample (ch, start + i))
                                                     ++wrongInputs;
                                                 channels[ch][i] = effectOf (channels[ch][i]);
                                             }
                                         }
                                     });
            }
        }

        LatencyMatchedBypass bypass { maximumDelay, hostFade / rate, switchFade / rate };
        std::vector<int> restarts; // where takeRestart said yes
        int firstEffected = -1, endOfEffected = -1, effectedSamples = 0, wrongInputs = 0;
    };

    float delayed (const juce::AudioBuffer<float>& input, int channel, int n, int delay)
    {
        return n >= delay ? input.getSample (channel, n - delay) : 0.0f;
    }

    struct Settled
    {
        const char* name;
        int channels;
        int blockSize;
        int delay, heardDelay;
        Targets targets;
    };

    void PrintTo (const Settled& c, std::ostream* os) { *os << c.name; }

    struct LatencyMatchedBypassSettled : ::testing::TestWithParam<Settled>
    {
    };
} // namespace

// Whichever way is out, the output is either the effect's, exactly, or the input delayed by
// exactly the set delay, sample for sample, silence before it: with nothing of a fade at the
// start, since the first block starts at its targets.
TEST_P (LatencyMatchedBypassSettled, OutputIsTheEffectOrTheExactlyDelayedInput)
{
    const auto& c = GetParam();
    const auto input = test::makeNoise (c.channels, 3 * maximumDelay + 101, 0.5f, 4);
    const auto effectHeard = c.targets.effectOn && ! c.targets.hostBypassed;

    Player player (c.blockSize, c.delay);
    auto output = input;
    player.play (output, c.blockSize, [&] (int) { return c.targets; });

    for (int ch = 0; ch < c.channels; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (output.getSample (ch, n), effectHeard ? Player::effectOf (input.getSample (ch, n)) : delayed (input, ch, n, c.heardDelay))
                << "channel " << ch << ", sample " << n;

    // The effect keeps running behind the host's bypass; switched off from the start it never runs.
    EXPECT_EQ (player.effectedSamples, c.targets.effectOn ? input.getNumSamples() : 0);
    EXPECT_EQ (player.wrongInputs, 0);
    EXPECT_TRUE (player.restarts.empty());

    // With no effect to run at all, every block is the delayed input, whatever the targets.
    LatencyMatchedBypass without { maximumDelay, hostFade / rate, switchFade / rate };
    without.prepare (rate, c.blockSize);
    without.setDelay (c.delay);
    auto plain = input;
    for (int start = 0; start < input.getNumSamples(); start += c.blockSize)
    {
        juce::AudioBuffer<float> block (plain.getArrayOfWritePointers(), c.channels, start, juce::jmin (c.blockSize, input.getNumSamples() - start));
        without.setTargets (c.targets.hostBypassed, c.targets.effectOn);
        without.processWithoutEffect (block);
    }
    for (int ch = 0; ch < c.channels; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (plain.getSample (ch, n), delayed (input, ch, n, c.heardDelay)) << "channel " << ch << ", sample " << n;
}

INSTANTIATE_TEST_SUITE_P (
    LatencyMatchedBypass,
    LatencyMatchedBypassSettled,
    ::testing::Values (Settled { "EffectBlock1", 2, 1, 300, 300, { false, true } },
                       Settled { "EffectBlock4096", 2, 4096, 300, 300, { false, true } },
                       Settled { "HostBypassedBlock1", 2, 1, 300, 300, { true, true } },
                       Settled { "HostBypassedBlock37", 2, 37, 1000, 1000, { true, true } },
                       Settled { "HostBypassedBlock4096", 2, 4096, 5003, 5003, { true, true } },
                       Settled { "SwitchedOffBlock37", 2, 37, 997, 997, { false, false } },
                       Settled { "SwitchedOffBlock512NoDelay", 2, 512, 0, 0, { false, false } },
                       Settled { "BothOffBlock511", 2, 511, 4096, 4096, { true, false } },
                       Settled { "DelayBeyondTheMaximumBlock64", 2, 64, maximumDelay + 900, maximumDelay, { true, true } },
                       Settled { "MonoEffectBlock37", 1, 37, 300, 300, { false, true } },
                       Settled { "MonoHostBypassedBlock1", 1, 1, 301, 301, { true, true } },
                       Settled { "MonoSwitchedOffBlock4096", 1, 4096, 2000, 2000, { false, false } }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** One change of the targets mid-stream, at a block's start. */
    struct Switch
    {
        const char* name;
        Targets before, after;
    };

    struct Run
    {
        int blockSize;
        int channels;
    };

    struct LatencyMatchedBypassSwitch : ::testing::TestWithParam<std::tuple<Switch, Run>>
    {
    };

    /** A fade's gain k samples after it starts (the first sample already one step on). */
    float fadeGain (float from, float to, int k, int length)
    {
        return k >= length - 1 ? to : from + (to - from) * static_cast<float> (k + 1) / static_cast<float> (length);
    }
} // namespace

// A switch is a crossfade of its stated length between the effect and the delayed input,
// starting on the block it is asked for. The delayed input carries on from the history the
// bypass kept all along, so it has no gap; both switches fade towards it, and the effect is
// heard as much as both let it through.
TEST_P (LatencyMatchedBypassSwitch, CrossfadesOverItsLengthWithoutAGap)
{
    const auto& [change, run] = GetParam();
    constexpr int delay = 997;
    const auto switchAt = ((6000 + run.blockSize - 1) / run.blockSize) * run.blockSize;
    const auto input = test::makeNoise (run.channels, switchAt + 6000, 0.5f, 9);

    Player player (run.blockSize, delay);
    auto output = input;
    player.play (output, run.blockSize, [&] (int start) { return start < switchAt ? change.before : change.after; });

    const auto off = [] (bool b) { return b ? 1.0f : 0.0f; };
    const auto lastFaded = switchAt + juce::jmax (change.before.hostBypassed != change.after.hostBypassed ? hostFade : 0,
                                                  change.before.effectOn != change.after.effectOn ? switchFade : 0)
                         - 1;
    // The pieces in which a fade runs mix sample by sample; every other piece is exact.
    const auto endOfPiece = [&] (int n) { return (n / run.blockSize + 1) * run.blockSize; };
    const auto endOfFadingPieces = endOfPiece (lastFaded);

    for (int ch = 0; ch < run.channels; ++ch)
    {
        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            const auto k = n - switchAt;
            const auto hostOff = k < 0 ? off (change.before.hostBypassed) : fadeGain (off (change.before.hostBypassed), off (change.after.hostBypassed), k, hostFade);
            const auto switchedOff = k < 0 ? off (! change.before.effectOn) : fadeGain (off (! change.before.effectOn), off (! change.after.effectOn), k, switchFade);
            const auto heardDelayed = 1.0f - (1.0f - hostOff) * (1.0f - switchedOff);

            const auto effect = Player::effectOf (input.getSample (ch, n));
            const auto dry = delayed (input, ch, n, delay);
            const auto fading = n >= switchAt && n < endOfFadingPieces;
            const auto expected = fading ? effect + heardDelayed * (dry - effect) : (heardDelayed == 0.0f ? effect : dry);
            ASSERT_NEAR (output.getSample (ch, n), expected, fading ? 1.0e-6f : 0.0f) << "channel " << ch << ", sample " << n;
        }
    }

    // The effect runs wherever it may be heard, keeps running behind the host's bypass, and
    // stands still from the first block after the switch has faded it out.
    EXPECT_EQ (player.wrongInputs, 0);
    if (! change.before.effectOn)
        EXPECT_EQ (player.firstEffected, change.after.effectOn ? switchAt : -1);
    if (change.after.effectOn)
        EXPECT_EQ (player.endOfEffected, input.getNumSamples());
    else if (change.before.effectOn)
        EXPECT_EQ (player.endOfEffected, endOfPiece (switchAt + switchFade - 1));

    // Back on after standing still, it starts afresh, once.
    EXPECT_EQ (player.restarts, (! change.before.effectOn && change.after.effectOn ? std::vector<int> { switchAt } : std::vector<int> {}));
}

INSTANTIATE_TEST_SUITE_P (
    LatencyMatchedBypass,
    LatencyMatchedBypassSwitch,
    ::testing::Combine (::testing::Values (Switch { "HostBypassOn", { false, true }, { true, true } },
                                           Switch { "HostBypassOff", { true, true }, { false, true } },
                                           Switch { "SwitchOff", { false, true }, { false, false } },
                                           Switch { "SwitchOn", { false, false }, { false, true } },
                                           Switch { "SwitchOffBehindHostBypass", { true, true }, { true, false } },
                                           Switch { "SwitchOnBehindHostBypass", { true, false }, { true, true } },
                                           Switch { "BothOffAtOnce", { false, true }, { true, false } }),
                        ::testing::Values (Run { 1, 2 }, Run { 37, 2 }, Run { 512, 2 }, Run { 4096, 2 }, Run { 37, 1 })),
    [] (const auto& info)
    {
        const auto& run = std::get<Run> (info.param);
        return std::string (std::get<Switch> (info.param).name) + (run.channels == 1 ? "Mono" : "") + "Block" + std::to_string (run.blockSize);
    });

// Switched back on before the effect has faded out, it never stood still: it runs on, without a
// restart, and fades back in from where the fade out had got to, over a whole fade.
TEST (LatencyMatchedBypass, SwitchedBackOnMidFadeRunsOnAndRestartsOnlyAfterStandingStill)
{
    constexpr int blockSize = 8, delay = 40;
    constexpr int offAt = 800, backOnAt = offAt + switchFade / 2, offAgainAt = 1600, onAgainAt = 2400;
    const auto input = test::makeNoise (2, 3200, 0.5f, 5);

    Player player (blockSize, delay);
    auto output = input;
    player.play (output, blockSize, [&] (int start)
                 {
                     const auto on = start < offAt || (start >= backOnAt && start < offAgainAt) || start >= onAgainAt;
                     return Targets { false, on };
                 });

    // Half way out, then back in over a whole fade: from 1/2 down in steps of 1/64.
    for (int j = 0; j < switchFade; ++j)
    {
        const auto n = backOnAt + j;
        const auto heardDelayed = 0.5f - static_cast<float> (j + 1) / (2.0f * switchFade);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto effect = Player::effectOf (input.getSample (ch, n));
            EXPECT_NEAR (output.getSample (ch, n), effect + heardDelayed * (delayed (input, ch, n, delay) - effect), 1.0e-6f) << "sample " << n;
        }
    }

    // Only the second time was it faded out long enough to stand still; it restarts where it
    // is switched on again, and nowhere else.
    EXPECT_EQ (player.restarts, std::vector<int> { onAgainAt });
    EXPECT_EQ (player.effectedSamples, (offAgainAt + switchFade) + (input.getNumSamples() - onAgainAt));
    EXPECT_EQ (player.wrongInputs, 0);
}

} // namespace brantel
