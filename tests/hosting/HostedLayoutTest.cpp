/*
 * Checks how the processor fits hosted plug-ins with other bus layouts into its own stereo. A stub
 * stands in for the hosted plug-in: it declares its buses from a table entry, accepts or refuses
 * the layouts proposed to it, and mixes so that each routing leaves its own level in the output.
 * The fixture registers the stub and names it, the processor's manager loads it while messages are
 * pumped, and a tone on one side at a time shows where each channel ends up. A separate test
 * covers a plug-in without an input, which must be refused.
 */
#include "AllocationCounter.h"
#include "PluginFormatStub.h"
#include "PluginInstanceStub.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    /** DC that an extra output bus plays, so that hearing it anywhere is plain. */
    constexpr float auxLevel = 0.25f;

    // Filled in by position in the list of test values, so a new field belongs at the end; put
    // anywhere else it would shift the flags of the existing entries.
    struct Layout
    {
        const char* name;
        int mainIns, mainOuts;
        bool sideChain = false;  // a stereo input bus besides the main one
        bool auxOut = false;     // a stereo output bus besides the main one
        bool extrasStay = false; // the extra buses cannot be switched off
        bool flexible = false;   // mono by default, stereo on request
    };

    /**
        Another maker's plug-in as far as its buses go. The main output is the main input when
        both have as many channels, otherwise their mean on every channel; whatever reaches a
        side-chain is added to it, and an extra output plays DC.
    */
    struct LayoutPlugin : test::PluginInstanceStub
    {
        // Static because it runs to build the base class, before the layout member exists. Every
        // bus starts enabled, so an extra bus found off later was switched off by the host side.
        // With no main inputs there is no main input bus at all.
        static BusesProperties busesFor (const Layout& l)
        {
            const auto set = [] (int channels) { return channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(); };
            auto buses = BusesProperties().withOutput ("Output", set (l.mainOuts), true);
            if (l.mainIns > 0)
                buses = buses.withInput ("Input", set (l.mainIns), true);
            if (l.sideChain)
                buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
            if (l.auxOut)
                buses = buses.withOutput ("Aux", juce::AudioChannelSet::stereo(), true);
            return buses;
        }

        explicit LayoutPlugin (const Layout& l) : test::PluginInstanceStub (busesFor (l)), layout (l) {}

        const juce::String getName() const override { return layout.name; }

        // Decides what a host can negotiate. MonoWithSideChain, for example, accepts a mono main
        // input with the side-chain either stereo or off, and refuses a stereo main input. With
        // extrasStay, switching the side-chain off is refused too.
        bool isBusesLayoutSupported (const BusesLayout& proposed) const override
        {
            const auto mainFits = [this] (const juce::AudioChannelSet& set, int declared)
            {
                if (layout.flexible)
                    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
                return set.size() == declared && ! set.isDisabled();
            };
            const auto extraFits = [this] (const juce::AudioChannelSet& set)
            {
                return set == juce::AudioChannelSet::stereo() || (! layout.extrasStay && set.isDisabled());
            };

            // Bus 0 in each direction is the main one; those after it are extras.
            for (int i = 0; i < proposed.inputBuses.size(); ++i)
                if (! (i == 0 ? mainFits (proposed.inputBuses[i], layout.mainIns) : extraFits (proposed.inputBuses[i])))
                    return false;
            for (int i = 0; i < proposed.outputBuses.size(); ++i)
                if (! (i == 0 ? mainFits (proposed.outputBuses[i], layout.mainOuts) : extraFits (proposed.outputBuses[i])))
                    return false;
            return true;
        }

        // Channels 0 and 1 hold what the main outputs will get and channel 2 the sum of the
        // side-chains. Sizing the buffer here keeps processBlock free of allocations, which the
        // test counts.
        void prepareToPlay (double, int maximumBlockSize) override { scratch.setSize (3, maximumBlockSize); }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            const auto n = buffer.getNumSamples();
            const auto mainIn = getBusBuffer (buffer, true, 0);
            const auto ins = mainIn.getNumChannels();
            const auto outs = getMainBusNumOutputChannels();

            // What each main output gets, worked out before the outputs overwrite the inputs.
            for (int ch = 0; ch < 2; ++ch)
            {
                scratch.clear (ch, 0, n);
                // With equal counts each output takes its own input; jmin keeps a mono plug-in on
                // channel 0 for both scratch channels. Otherwise the inputs are averaged: two
                // inputs at 1.0 and 0.0 give 0.5, and a single input goes to both outputs at full
                // level.
                if (ins == outs)
                    scratch.addFrom (ch, 0, mainIn, juce::jmin (ch, ins - 1), 0, n);
                else
                    for (int i = 0; i < ins; ++i)
                        scratch.addFrom (ch, 0, mainIn, i, 0, n, 1.0f / static_cast<float> (ins));
            }
            scratch.clear (2, 0, n);
            for (int bus = 1; bus < getBusCount (true); ++bus)
            {
                // A disabled bus has no channels, so its side-chain adds nothing. One that stays
                // on adds whatever the host left in those channels, which makes a tone leaking
                // into it audible.
                const auto side = getBusBuffer (buffer, true, bus);
                for (int ch = 0; ch < side.getNumChannels(); ++ch)
                    scratch.addFrom (2, 0, side, ch, 0, n);
            }

            auto mainOut = getBusBuffer (buffer, false, 0);
            for (int ch = 0; ch < mainOut.getNumChannels(); ++ch)
            {
                mainOut.copyFrom (ch, 0, scratch, ch, 0, n);
                mainOut.addFrom (ch, 0, scratch, 2, 0, n);
            }
            // Written after the main output, when the inputs are no longer needed, as input and
            // output buses share the channels of one buffer.
            for (int bus = 1; bus < getBusCount (false); ++bus)
            {
                auto aux = getBusBuffer (buffer, false, bus);
                for (int ch = 0; ch < aux.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::fill (aux.getWritePointer (ch), auxLevel, n);
            }
        }

        const Layout layout;
        juce::AudioBuffer<float> scratch;
    };

    /** A processor at its neutral settings, fully wet, hosting the plug-in through its real manager. */
    struct HostedLayout : ::testing::TestWithParam<Layout>
    {
        // The stub is registered before its name is set, because setting the name is what makes
        // the manager look for it. The factory keeps its own copy of the layout.
        void SetUp() override
        {
            processor.prepareToPlay (sampleRate, blockSize);
            test::setParam (*processor.getParams().dryWet, 1.0f);
            stubs.add (GetParam().name, [l = GetParam()] { return std::make_unique<LayoutPlugin> (l); });
            processor.getNonParams().fileOrIdentifier.set (GetParam().name);
        }

        // Must stay above stubs, whose initialiser uses this processor's manager.
        PluginProcessor processor;
        test::PluginFormatStub& stubs = test::PluginFormatStub::addTo (processor.getPluginManager());
    };

    // GoogleTest finds this through the namespace of Layout and prints the name in failure
    // messages instead of raw bytes.
    void PrintTo (const Layout& l, std::ostream* os) { *os << l.name; }
} // namespace

TEST_P (HostedLayout, EachSideComesOutWhereTheLayoutPutsIt)
{
    const auto& layout = GetParam();
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.getHostedNode() != nullptr; }, 5000))
        << processor.getPluginManager().getLastLoadError();
    auto* hosted = processor.getHostedNode()->getProcessor();

    // Stereo whenever the plug-in can be; an extra bus is off unless it must stay.
    const auto stereo = layout.flexible || (layout.mainIns == 2 && layout.mainOuts == 2);
    EXPECT_EQ (hosted->getMainBusNumInputChannels(), stereo ? 2 : layout.mainIns);
    EXPECT_EQ (hosted->getMainBusNumOutputChannels(), stereo ? 2 : layout.mainOuts);
    for (const auto isInput : { true, false })
        for (int bus = 1; bus < hosted->getBusCount (isInput); ++bus)
            EXPECT_EQ (hosted->getBus (isInput, bus)->isEnabled(), layout.extrasStay) << (isInput ? "input " : "output ") << bus;

    // 24576 samples, of which only the second half is measured, so start-up ramps do not count.
    constexpr int length = 96 * blockSize;
    for (const auto toneSide : { 0, 1 })
    {
        SCOPED_TRACE (toneSide == 0 ? "tone on the left" : "tone on the right");
        auto input = test::makeSine (2, length, sampleRate, 1000.0, 0.25f);
        // Silencing the other side makes swapped channels or a leak between them visible.
        input.clear (1 - toneSide, 0, length);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        size_t allocations = 0;
        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            // Created after the block, so that it counts only what processBlock allocates.
            const test::ScopedAllocationCounter counter;
            processor.processBlock (block, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u);

        // A mono side of the plug-in hears, or plays, half of each of ours.
        const auto toneLevel = test::rms (input, toneSide, length / 2, length / 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            // A stereo plug-in keeps the tone on its side: 1.0 there and 0.0 on the other. With a
            // mono side the tone and the silence average to 0.5, which comes out on both channels.
            // DC from an extra output reaching ours would raise these levels.
            const auto expected = stereo ? (ch == toneSide ? 1.0f : 0.0f) : 0.5f;
            EXPECT_NEAR (test::rms (output, ch, length / 2, length / 2) / toneLevel, expected, 0.02f) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    PluginManager,
    HostedLayout,
    ::testing::Values (Layout { "MonoToMono", 1, 1 },
                       Layout { "MonoToStereo", 1, 2 },
                       Layout { "StereoToMono", 2, 1 },
                       Layout { "MonoOrStereo", 1, 1, false, false, false, true },
                       Layout { "StereoWithSideChain", 2, 2, true },
                       Layout { "MonoWithSideChain", 1, 1, true },
                       Layout { "MonoWithSideChainThatStays", 1, 1, true, false, true },
                       Layout { "StereoWithAuxOut", 2, 2, false, true },
                       Layout { "MonoWithAuxOut", 1, 1, false, true },
                       Layout { "MonoWithAuxOutThatStays", 1, 1, false, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// A plain test with its own processor, since it needs two plug-ins, one after the other, where the
// fixture hosts one.
TEST (HostedLayout, APluginWithoutAnInputIsRefusedAsAFailedLoadNamingWhy)
{
    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto& manager = processor.getPluginManager();
    auto& stubs = test::PluginFormatStub::addTo (manager);
    stubs.add ("Stereo", [] { return std::make_unique<LayoutPlugin> (Layout { "Stereo", 2, 2 }); });
    stubs.add ("Instrument", [] { return std::make_unique<LayoutPlugin> (Layout { "Instrument", 0, 2 }); });

    // Loaded first, so that the refusal below has a plug-in to replace.
    processor.getNonParams().fileOrIdentifier.set ("Stereo");
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.getHostedNode() != nullptr; }, 5000));
    const auto hosted = processor.getHostedNode();

    processor.getNonParams().fileOrIdentifier.set ("Instrument");
    // Waits for the error and not for the node to go, because the node is already gone once the
    // new name is set and would not show that the load was refused.
    ASSERT_TRUE (test::pumpUntil ([&] { return manager.getLastLoadError().isNotEmpty(); }, 5000));
    EXPECT_EQ (manager.getLastLoadError(), "Instrument cannot be hosted: it has no audio input");
    // The plug-in it was to replace left when it was named; the refused one is kept as named.
    EXPECT_NE (hosted, nullptr);
    EXPECT_EQ (processor.getHostedNode(), nullptr);
    EXPECT_EQ (manager.getAvailability(), PluginManager::Availability::unavailable);
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), "Instrument");
}

} // namespace brantel
