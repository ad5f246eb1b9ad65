/*
 * Runs sines through the de-equaliser to check that a boost set on the focus band comes out as a
 * cut of the same size. Also checks its name, its zero latency and that a reset returns it to its
 * starting state.
 */
#include "dsp/DeEqualizerProcessor.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantel
{
TEST (DeEqualizerProcessor, IsNamedAndAddsNoLatency)
{
    PluginParameterState params;
    DeEqualizerProcessor processor { params };
    EXPECT_EQ (processor.getName(), "DeEqualizer");
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (DeEqualizerProcessor, LowersTheFocusBandInPlace)
{
    PluginParameterState params;
    test::setParam (*params.focusBand().gain, 12.0f);
    DeEqualizerProcessor processor { params };
    processor.prepareToPlay (48000.0, 480);

    // 9600 samples are 200 ms, or 20 blocks; the levels are read from the second half only, after
    // the filter's start-up.
    const auto input = test::makeSine (2, 9600, 48000.0, 1000.0, 0.1f);
    auto output = test::processInBlocks (processor, input, 480);
    // 12 dB at the default bell's 1 kHz centre: a factor of 10^(12/20) on the steady sine.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (test::rms (output, ch, 4800, 4800) / test::rms (input, ch, 4800, 4800), std::pow (10.0f, -12.0f / 20.0f), 0.005f);

    // Filter state left over from the first run would alter the first samples of the second, so
    // equality here must be exact.
    processor.reset();
    auto again = test::processInBlocks (processor, input, 480);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (again.getSample (0, i), output.getSample (0, i));
}

} // namespace brantel
