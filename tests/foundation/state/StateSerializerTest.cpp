/*
 * Tests the path of a plug-in state block: toJson collects the version, the non-parameter values
 * and the parameters, writeUtf16 encodes them, and parse and restore bring them back into other
 * objects. A block that is not recognised has to leave everything as it was, while a recognised
 * but incomplete one resets what it does not name.
 */
#include "foundation/state/StateSerializer.h"

#include <gtest/gtest.h>

namespace brantel::foundation
{
namespace
{
    struct SmallParams : ParamHolder
    {
        SmallParams()
        {
            gain = add<FloatParameter> ("gain", "Gain", juce::NormalisableRange<float> { -12.0f, 12.0f }, 0.0f);
            mode = add<ChoiceParameter> ("mode", "Mode", juce::StringArray { "A", "B", "C" }, 0);
            on = add<BoolParameter> ("on", "On", true);
        }

        FloatParameter* gain = nullptr;
        ChoiceParameter* mode = nullptr;
        BoolParameter* on = nullptr;
    };

    struct SmallNonParams : NonParamState
    {
        // Members are initialised before the constructor body runs, so the addresses registered
        // here belong to finished values.
        SmallNonParams() { addStateValues ({ &label, &size }); }

        StateValue<juce::String> label { "label", "untitled" };
        StateValue<std::pair<int, int>> size { "size", { 100, 50 } };
    };

    // setValueNotifyingHost expects a value from 0 to 1, so the plain one is converted first: a
    // gain of 6.5 in the range from -12 to 12 becomes 18.5 / 24, about 0.77.
    void set (juce::RangedAudioParameter& param, float plain) { param.setValueNotifyingHost (param.convertTo0to1 (plain)); }
} // namespace

TEST (StateSerializer, ABlockRoundTripsThroughUtf16WithItsOverride)
{
    SmallParams params;
    SmallNonParams nonParams;
    // Every value set here differs from its default, so a restore that did nothing could not pass.
    set (*params.gain, 6.5f);
    set (*params.mode, 2.0f);
    set (*params.on, 0.0f);
    nonParams.label.set ("ünïcode");
    nonParams.size.set ({ 640, 480 });

    juce::MemoryBlock block;
    // The override wins over the label the object holds, so the block carries "overridden".
    StateSerializer::writeUtf16 (StateSerializer::toJson ("1.2.3", nonParams, params, { { "label", "overridden" } }), block);
    ASSERT_GE (block.getSize(), 2u);
    EXPECT_EQ (static_cast<unsigned char> (block[0]), 0xff);
    EXPECT_EQ (static_cast<unsigned char> (block[1]), 0xfe);

    SmallParams restoredParams;
    SmallNonParams restoredNonParams;
    juce::String version;
    ASSERT_TRUE (StateSerializer::restore (StateSerializer::parse (block.getData(), block.getSize()), restoredNonParams, restoredParams, version));
    EXPECT_EQ (version, "1.2.3");
    EXPECT_FLOAT_EQ (restoredParams.gain->get(), 6.5f);
    EXPECT_EQ (restoredParams.mode->getIndex(), 2);
    EXPECT_FALSE (restoredParams.on->get());
    EXPECT_EQ (restoredNonParams.label.get(), "overridden");
    EXPECT_EQ (restoredNonParams.size.get(), std::make_pair (640, 480));
}

TEST (StateSerializer, WhatIsNotAStateBlockChangesNothing)
{
    // The last input is 40 nested arrays: valid JSON and an array, but without the leading version
    // string. The object and the number list are valid JSON too, so being parseable is not enough.
    const std::string inputs[] = { "", "not json", "{\"a\": 1}", "[1, 2]", std::string (40, '[') + std::string (40, ']') };
    for (const auto& text : inputs)
    {
        SmallParams params;
        SmallNonParams nonParams;
        set (*params.gain, 3.0f);
        nonParams.label.set ("kept");

        juce::String version = "before";
        // Text that does not parse raises no exception here; restore receives the result and
        // refuses it.
        EXPECT_FALSE (StateSerializer::restore (StateSerializer::parse (text.data(), text.size()), nonParams, params, version)) << text;
        EXPECT_FLOAT_EQ (params.gain->get(), 3.0f) << text;
        EXPECT_EQ (nonParams.label.get(), "kept") << text;
        EXPECT_EQ (version, "before") << text;
    }
}

TEST (StateSerializer, ValuesABlockDoesNotNameReturnToTheirDefaults)
{
    SmallParams params;
    SmallNonParams nonParams;
    set (*params.gain, 3.0f);
    set (*params.mode, 1.0f);
    nonParams.label.set ("edited");
    nonParams.size.set ({ 1, 2 });

    // A block is an array with the version first and then pairs of name and value. The version "9"
    // is accepted, so restore does not demand the three parts a preset needs.
    const auto block = nlohmann::json::parse (R"(["9", ["label", "named"], ["gain", -4.0]])");
    juce::String version;
    ASSERT_TRUE (StateSerializer::restore (block, nonParams, params, version));
    EXPECT_FLOAT_EQ (params.gain->get(), -4.0f);
    // The block names neither the mode nor the size, so the edited values 1 and {1, 2} give way to
    // the defaults 0 and {100, 50}.
    EXPECT_EQ (params.mode->getIndex(), 0);
    EXPECT_TRUE (params.on->get());
    EXPECT_EQ (nonParams.label.get(), "named");
    EXPECT_EQ (nonParams.size.get(), std::make_pair (100, 50));
}

} // namespace brantel::foundation
