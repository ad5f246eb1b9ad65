#include "processor/nodes/DeEqualizerProcessor.h"
#include "processor/nodes/EqualizerProcessor.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace brantel
{
namespace
{
    // The pair applies the focus band and undoes it; both are checked the same way.
    struct EqNodeCase
    {
        const char* name;
        std::function<std::unique_ptr<IProcessorBase> (PluginParameterState&)> make;
        float expectedDB; // at the bell's centre with the band at +12 dB
    };

    const EqNodeCase eqNodeCases[] = {
        { "Equalizer", [] (PluginParameterState& p) { return std::make_unique<EqualizerProcessor> (p); }, 12.0f },
        { "DeEqualizer", [] (PluginParameterState& p) { return std::make_unique<DeEqualizerProcessor> (p); }, -12.0f },
    };
} // namespace

class FocusBandNode : public ::testing::TestWithParam<EqNodeCase>
{
};

TEST_P (FocusBandNode, IsNamedAndAddsNoLatency)
{
    PluginParameterState params;
    auto processor = GetParam().make (params);
    EXPECT_EQ (processor->getName(), GetParam().name);
    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

TEST_P (FocusBandNode, ScalesTheFocusBandInPlace)
{
    PluginParameterState params;
    test::setParam (*params.focusBand().gain, 12.0f);
    auto processor = GetParam().make (params);
    processor->prepareToPlay (48000.0, 480);

    const auto input = test::makeSine (2, 9600, 48000.0, 1000.0, 0.1f);
    auto output = test::processInBlocks (*processor, input, 480);
    // At the default bell's 1 kHz centre the steady sine is scaled by 10^(±12/20).
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (test::rms (output, ch, 4800, 4800) / test::rms (input, ch, 4800, 4800), std::pow (10.0f, GetParam().expectedDB / 20.0f), 0.005f);

    processor->reset();
    auto again = test::processInBlocks (*processor, input, 480);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (again.getSample (0, i), output.getSample (0, i));
}

INSTANTIATE_TEST_SUITE_P (FocusPair, FocusBandNode, ::testing::ValuesIn (eqNodeCases), [] (const auto& info) { return std::string (info.param.name); });

} // namespace brantel
