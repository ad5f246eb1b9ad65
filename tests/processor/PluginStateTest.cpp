/*
 * Saves the state of a processor to a memory block, restores blocks into other processors and
 * compares parameters, named values, preset and sound. A block is a JSON array of a version, a
 * flat name/value array for the non-parameter values, and another for the parameters. Parameters
 * are expected to change inside the restoring call on whichever thread makes it, while the other
 * values, when restored off the message thread, wait until messages are pumped. Many tests
 * therefore check once before pumping and again after it. The later tests add host threads that
 * build, restore, save or delete while the message thread is working, and finally compare rendered
 * audio.
 */
#include "TestUtils.h"
#include "foundation/state/StateSerializer.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace brantel
{
namespace
{
    // Starts from an empty block, so the result begins with the byte-order mark;
    // getStateInformation appends to what a block already holds.
    juce::MemoryBlock saveState (PluginProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Copies exactly size() bytes, without a terminating zero or a byte-order mark, so embedded
    // zeros and malformed sequences reach the reader as they are.
    juce::MemoryBlock utf8Block (const std::string& text)
    {
        return juce::MemoryBlock (text.data(), text.size());
    }

    // Runs on the calling thread, and the thread matters: tests wrap this call in a std::thread to
    // get the path on which non-parameter values are queued.
    void restore (PluginProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    /** Every parameter's normalised value in host order, and the non-parameter values. */
    struct Snapshot
    {
        std::vector<float> params;
        std::pair<int, int> bounds;
        juce::String filterState, fileOrIdentifier;
        // Floats are compared exactly, without tolerance, so a restore has to reproduce each
        // normalised value bit for bit.
        bool operator== (const Snapshot& o) const
        {
            return params == o.params && bounds == o.bounds && filterState == o.filterState && fileOrIdentifier == o.fileOrIdentifier;
        }
    };

    // Reads live values at the moment of the call. After a restore from another thread, the
    // parameters are already new while the bounds and texts can still be the old ones until
    // messages are pumped.
    Snapshot snapshot (PluginProcessor& p)
    {
        Snapshot s;
        for (auto* param : p.getParameters())
            s.params.push_back (param->getValue());
        s.bounds = p.getNonParams().editorBounds.get();
        s.filterState = p.getNonParams().filterState.get();
        s.fileOrIdentifier = p.getNonParams().fileOrIdentifier.get();
        return s;
    }

    // Moves ten parameters, the editor bounds and the filter text away from their defaults. The
    // rest, such as the crunch saturator, the band gain and the power switch, stay put, which lets
    // the round-trip test tell changed parameters from unchanged ones. Adding a parameter here
    // also means adding its host position to that test's expected set.
    void setEverything (PluginProcessor& p)
    {
        auto& params = p.getParams();
        test::setParam (*params.dryWet, 0.25f);
        test::setParam (*params.warmthSaturator, 12.0f);
        test::setParam (*params.gritSaturator, -3.5f);
        test::setParam (*params.outputGain, -7.25f);
        test::setParam (*params.saturationType, 3.0f);
        test::setParam (*params.autoGainSmoothing, 2.0f);
        test::setParam (*params.harmonicOnOff, 1.0f);
        test::setParam (*params.focusBand().freq, 4321.0f);
        test::setParam (*params.focusBand().q, 2.5f);
        test::setParam (*params.focusBand().type, 2.0f);
        p.getNonParams().editorBounds.set ({ 1234, 567 });
        p.getNonParams().filterState.set ("12.abc");
    }
} // namespace

TEST (PluginState, FreshBlockIsCompactUtf16Json)
{
    PluginProcessor processor;
    const auto block = saveState (processor);

    // Asserted rather than expected, because the next checks index the first two bytes. 0xff 0xfe
    // is the little-endian UTF-16 mark, and an even size means whole 16-bit units.
    ASSERT_GE (block.getSize(), 2u);
    EXPECT_EQ (static_cast<uint8_t> (block[0]), 0xff);
    EXPECT_EQ (static_cast<uint8_t> (block[1]), 0xfe);
    EXPECT_EQ (block.getSize() % 2, 0u);

    const auto text = foundation::StateSerializer::readText (block.getData(), block.getSize());
    // Comparing the whole text pins the order of names, the number formatting and the lack of
    // whitespace. Choices are written as integers, switches as booleans and other values as
    // floats. The preset object carries its own copy of the parameters, so a changed default shows
    // up in both places.
    EXPECT_EQ (text,
               R"(["0.0.55",["editor_bounds",[1500,780],"filterState","","file_or_identifier","",)"
               R"("chowdsp_preset_manager_preset_state",{"category":"","name":"Default","plugin":"Cinderhold","preset_file":"",)"
               R"("preset_state":{"auto_gain_onOff":false,"auto_gain_smoothing":0,"auto_gain_type":0,"crunch_saturator":0.0,)"
               R"("dry_wet":0.5,"dsp_band_0eq_band_freq":1000.0001831054688,"dsp_band_0eq_band_gain":0.0,)"
               R"("dsp_band_0eq_band_on_off":true,"dsp_band_0eq_band_q":0.7099999189376831,"dsp_band_0eq_band_type":1,)"
               R"("grit_saturator":4.76837158203125e-07,"harmonic_onOff":false,"hosted_plugin":{"file_or_identifier":""},)"
               R"("output_gain":0.0,"saturation_type":0,"state_version_num":1.0,"warmth_saturator":0.0},)"
               R"("vendor":"User","version":"0.0.53"},"chowdsp_is_preset_dirty",false],)"
               R"(["dry_wet",0.5,"state_version_num",1.0,"warmth_saturator",0.0,"crunch_saturator",0.0,)"
               R"("grit_saturator",4.76837158203125e-07,"output_gain",0.0,"saturation_type",0,"auto_gain_type",0,)"
               R"("auto_gain_smoothing",0,"harmonic_onOff",false,"auto_gain_onOff",false,)"
               R"("dsp_band_0eq_band_freq",1000.0001831054688,"dsp_band_0eq_band_q",0.7099999785423279,)"
               R"("dsp_band_0eq_band_gain",0.0,"dsp_band_0eq_band_type",1,"dsp_band_0eq_band_on_off",true]])");

    // Appending to a block that already holds bytes writes no second byte-order mark.
    juce::MemoryBlock existing ("ab", 2);
    processor.getStateInformation (existing);
    // The two bytes already there, plus the new block without its two-byte mark. The first
    // character of the JSON then follows "ab" directly, at index 2.
    EXPECT_EQ (existing.getSize(), 2 + block.getSize() - 2);
    EXPECT_EQ (existing[2], block[2]);
}

TEST (PluginState, RoundTripRestoresEverythingAndAnnouncesIt)
{
    PluginProcessor source;
    setEverything (source);
    const auto block = saveState (source);

    // Collects host positions in a set, so repeated announcements of one parameter count once; the
    // test checks which parameters are announced, not how often.
    struct Changes : juce::AudioProcessorListener
    {
        std::set<int> indices;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { indices.insert (i); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } changes;

    PluginProcessor target;
    target.addListener (&changes);
    int listenerCalls = 0;
    auto connection = target.getState().getParameterListeners().addParameterListener (
        *target.getParams().warmthSaturator, foundation::ParameterListenerThread::MessageThread, [&] { ++listenerCalls; });

    restore (target, block);
    // The listener is detached before the comparisons, and before both locals go out of scope, so
    // later notifications cannot alter the set.
    target.removeListener (&changes);

    EXPECT_TRUE (snapshot (target) == snapshot (source));
    // Positions count from dry_wet at 0, with state_version_num at 1, in the order of the saved
    // parameter array. These are the ten that setEverything moves; position 13, the band gain, is
    // absent because its restored value equals the one the target already has.
    EXPECT_EQ (changes.indices, (std::set<int> { 0, 2, 4, 5, 6, 8, 9, 11, 12, 14 }));
    EXPECT_EQ (listenerCalls, 1);
    EXPECT_EQ (target.getState().getLoadedVersion(), "0.0.55");

    // And the restored processor saves the very same bytes.
    EXPECT_EQ (saveState (target), block);
}

TEST (PluginState, PartialAndEmptyParameterArrays)
{
    PluginProcessor processor;
    setEverything (processor);

    // An empty parameter array touches no parameter; the named values still apply.
    const auto before = snapshot (processor);
    // An empty parameter array differs from a partial one: here nothing is reset, whereas the
    // partial array further down sends each unnamed parameter back to its default.
    restore (processor, utf8Block (R"(["0.0.55",["editor_bounds",[800,600]],[]])"));
    auto after = snapshot (processor);
    EXPECT_EQ (after.params, before.params);
    EXPECT_EQ (after.bounds, std::make_pair (800, 600));
    EXPECT_EQ (after.filterState, ""); // not named, so back to its default

    // A partial array sets what it names and returns every other parameter to its default.
    restore (processor, utf8Block (R"(["0.0.55",[],["output_gain",-12.0,"saturation_type",2]])"));
    PluginProcessor fresh;
    const auto defaults = snapshot (fresh).params;
    const auto values = snapshot (processor).params;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Host position 5 is output_gain and 6 is saturation_type. These two are checked in real
        // units, since the snapshot holds normalised values; the others must equal those of a
        // fresh processor, although setEverything had moved several of them.
        if (i == 5)
            EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -12.0f);
        else if (i == 6)
            EXPECT_EQ (processor.getParams().saturationType->getIndex(), 2);
        else
            EXPECT_EQ (values[i], defaults[i]) << "host position " << i;
    }
    // An empty non-parameter array leaves the values alone.
    EXPECT_EQ (processor.getNonParams().editorBounds.get(), std::make_pair (800, 600));
}

TEST (PluginState, Utf8AndBigEndianBlocksRestoreLikeTheWrittenForm)
{
    PluginProcessor source;
    setEverything (source);
    // The path mixes characters of different widths: "Ö" takes two bytes in UTF-8 and one UTF-16
    // unit, while the emoji needs four bytes and a surrogate pair. A reader that handles only one
    // unit per character would corrupt it.
    source.getNonParams().fileOrIdentifier.set (juce::String (juce::CharPointer_UTF8 (u8"/plugins/Ölmühle 🎛.vst3")));
    const auto block = saveState (source);
    const auto text = foundation::StateSerializer::readText (block.getData(), block.getSize());

    // One text in four encodings: UTF-8 without and with a byte-order mark, and UTF-16 in two
    // variants that differ in the last argument.
    for (const auto& form : { utf8Block (text),
                              utf8Block ("\xef\xbb\xbf" + text),
                              test::utf16Bytes (juce::String::fromUTF8 (text.c_str()), false),
                              test::utf16Bytes (juce::String::fromUTF8 (text.c_str()), true) })
    {
        // A new target for each form, so that a form that fails to load cannot pass on values left
        // by the one before.
        PluginProcessor target;
        restore (target, form);
        EXPECT_TRUE (snapshot (target) == snapshot (source));
    }
}

TEST (PluginState, ParametersOfABlockFromAnotherThreadApplyAtOnceTheRestOnTheMessageThread)
{
    PluginProcessor processor;
    // Both restores run on one thread that is joined at once, so they are complete and in a known
    // order before the first check, and no message has been pumped in between.
    std::thread ([&]
                 {
                     restore (processor, utf8Block (R"(["0.0.55",["editor_bounds",[900,500]],["output_gain",-3.0]])"));
                     restore (processor, utf8Block (R"(["0.0.55",["editor_bounds",[1000,600]],["output_gain",-9.0]])"));
                 })
        .join();

    // A host that renders straight after restoring, without running any message loop.
    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -9.0f);
    // Still the default size: the queued bounds have not been applied, though the gain from the
    // same block already has.
    EXPECT_EQ (processor.getNonParams().editorBounds.get(), std::make_pair (1500, 780));

    // The older block's queued values never show: the newer one wins whole.
    std::vector<std::pair<int, int>> seen;
    // Connected after the restores but before pumping, so it records precisely what the message
    // thread applies. If the older block were also applied, 900 by 500 would appear first in the
    // list.
    auto c = processor.getNonParams().editorBounds.changeBroadcaster.connect ([&] (const std::pair<int, int>& b) { seen.push_back (b); });
    ASSERT_TRUE (test::pumpUntil ([&] { return ! processor.getState().isRestorePending(); }, 1000));
    EXPECT_EQ (seen, (std::vector<std::pair<int, int>> { { 1000, 600 } }));
    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -9.0f);
}

TEST (PluginState, NothingQueuedBeforeARestoreAppliesAfterIt)
{
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    // The preset's 6 dB is far from the session's -4 dB, so the final gain shows which of the two
    // was applied last.
    const auto loud = manager.createUserPreset ("Loud", { { "output_gain", 6.0 } });

    // A preset load asked for on another thread, then a session restored on the message thread
    // before the load could run.
    std::thread ([&] { manager.loadPreset (loud); }).join();
    restore (processor, utf8Block (R"(["0.0.55",[],["output_gain",-4.0]])"));
    // Gives the queued preset load its chance to run. Without this the checks below would pass
    // even if the load were still waiting to overwrite the session.
    test::pumpMessages (100);

    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -4.0f);
    EXPECT_EQ (manager.getCurrentPreset()->name, "Default");
}

TEST (PluginState, TheBlocksOwnPresetIsNeverHeard)
{
    // The block names a preset with one output gain and holds another of its own.
    PluginProcessor source;
    auto& sourcePresets = source.getPresetManager();
    // Three gains are in play: the default 0 dB, the preset's -24 dB and the edited -6 dB. An
    // intermediate step during the restore can therefore be recognised by its value.
    sourcePresets.loadPreset (sourcePresets.createUserPreset ("Quiet", { { "output_gain", -24.0 } }));
    test::setParam (*source.getParams().outputGain, -6.0f);
    // Delivers the pending parameter change to its listeners now, so the preset manager has seen
    // the edit before the block is saved; the next line makes sure of that.
    source.getState().getParameterListeners().updateBroadcastersFromMessageThread();
    ASSERT_TRUE (sourcePresets.getIsDirty());
    const auto block = saveState (source);

    for (const auto fromOtherThread : { false, true })
    {
        SCOPED_TRACE (fromOtherThread ? "restored from another thread" : "restored on the message thread");
        PluginProcessor processor;
        auto& gain = *processor.getParams().outputGain;

        // Records each value the gain takes, converted from the normalised 0 to 1 back to decibels
        // so it can be compared with the numbers above.
        struct Recorder : juce::AudioProcessorParameter::Listener
        {
            explicit Recorder (juce::RangedAudioParameter& p) : param (p) {}
            void parameterValueChanged (int, float value) override
            {
                // The callback runs on the thread that changes the parameter, which can be the
                // restoring thread or, later, the message thread.
                const std::lock_guard<std::mutex> lock (mutex);
                values.push_back (param.convertFrom0to1 (value));
            }
            void parameterGestureChanged (int, bool) override {}
            juce::RangedAudioParameter& param;
            std::mutex mutex;
            std::vector<float> values;
        } recorder (gain);
        gain.addListener (&recorder);

        if (fromOtherThread)
            std::thread ([&] { restore (processor, block); }).join();
        else
            restore (processor, block);
        ASSERT_TRUE (test::pumpUntil ([&] { return ! processor.getState().isRestorePending(); }, 1000));
        test::pumpMessages (50);
        // The recorder is declared after the processor and so destroyed before it; it has to be
        // detached first, or the parameter would keep a dangling listener.
        gain.removeListener (&recorder);

        // Exactly one change, straight from 0 to -6 dB. A -24 in the list would mean that the
        // preset was applied before the session's own value.
        EXPECT_EQ (recorder.values, std::vector<float> { -6.0f });
        ASSERT_NE (processor.getPresetManager().getCurrentPreset(), nullptr);
        EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Quiet");
        EXPECT_TRUE (processor.getPresetManager().getIsDirty());
    }
}

TEST (PluginState, AFreshProcessorNamesTheDefaultPresetAtOnceWhereverItIsBuilt)
{
    for (const auto onOtherThread : { false, true })
    {
        SCOPED_TRACE (onOtherThread ? "built on a host thread" : "built on the message thread");
        std::unique_ptr<PluginProcessor> processor;
        juce::MemoryBlock block;
        // Saves on the same thread directly after construction, before any message is pumped, so
        // the block shows what the constructor alone has set up.
        auto build = [&]
        {
            processor = std::make_unique<PluginProcessor>();
            block = saveState (*processor);
        };
        if (onOtherThread)
            std::thread (build).join();
        else
            build();

        const auto json = foundation::StateSerializer::parse (block.getData(), block.getSize());
        ASSERT_TRUE (json.is_array() && json.size() == 3);
        // Names sit at even indices and their values at odd ones: 7 is the preset object and 9 the
        // dirty flag. The object check comes first because the lines below look up a key in it.
        ASSERT_TRUE (json[1][7].is_object()) << json[1].dump();
        EXPECT_EQ (json[1][7]["name"], "Default");
        EXPECT_EQ (json[1][9], false);

        // The poll that follows does not take the preset's own values for an edit.
        test::pumpMessages (100);
        EXPECT_FALSE (processor->getPresetManager().getIsDirty());
        processor.reset();
    }
}

TEST (PluginState, ARestoredSessionWinsOverTheFirstPreset)
{
    // A session that moved dry/wet away from "Default", restored right after construction on
    // the host's thread, from the message thread, or from yet another thread.
    juce::MemoryBlock block;
    {
        PluginProcessor saved;
        test::setParam (*saved.getParams().dryWet, 0.125f);
        // Lets the listeners see the edit before saving, because the restored processor is
        // expected to come back with its preset marked as dirty.
        saved.getState().getParameterListeners().updateBroadcastersFromMessageThread();
        block = saveState (saved);
    }

    enum class From { messageThread, constructingThread, otherThread };
    for (const auto from : { From::messageThread, From::constructingThread, From::otherThread })
    {
        SCOPED_TRACE (static_cast<int> (from));
        std::unique_ptr<PluginProcessor> processor;
        // The processor is built on this thread in all three cases; only the thread of the restore
        // varies. Joining first guarantees that construction is finished before another thread
        // touches it.
        std::thread host ([&]
                          {
                              processor = std::make_unique<PluginProcessor>();
                              if (from == From::constructingThread)
                                  restore (*processor, block);
                          });
        host.join();

        if (from == From::messageThread)
            restore (*processor, block);
        else if (from == From::otherThread)
            std::thread ([&] { restore (*processor, block); }).join();

        // Checked before pumping, when the parameter must already be right, and again afterwards,
        // when a late load of "Default" would have put 0.5 back.
        EXPECT_FLOAT_EQ (processor->getParams().dryWet->get(), 0.125f);
        ASSERT_TRUE (test::pumpUntil ([&] { return ! processor->getState().isRestorePending(); }, 2000));
        test::pumpMessages (100);
        EXPECT_FLOAT_EQ (processor->getParams().dryWet->get(), 0.125f);
        EXPECT_TRUE (processor->getPresetManager().getIsDirty());
        EXPECT_EQ (processor->getPresetManager().getCurrentPreset()->name, "Default");
        processor.reset();
    }
}

TEST (PluginState, BuiltRestoredAndDeletedOnAHostThreadWhileTheMessageLoopRuns)
{
    // For the address sanitizer as much as for this build: the message thread's timers and
    // queued restores meet instances that a host thread is deleting.
    const auto block = utf8Block (R"(["0.0.55",["editor_bounds",[900,500]],["output_gain",-3.0,"dry_wet",0.25]])");
    std::atomic<bool> done { false };
    std::atomic<int> built { 0 };
    std::thread host ([&]
                      {
                          for (int i = 0; i < 300; ++i)
                          {
                              auto processor = std::make_unique<PluginProcessor>();
                              restore (*processor, block);
                              if (i % 3 == 0)
                                  juce::Thread::sleep (i % 20); // now and then long enough for a timer tick
                              // Counted in an atomic and compared on the main thread at the end.
                              // The value is read without waiting for messages, since parameters
                              // apply inside restore itself.
                              if (processor->getParams().outputGain->get() == -3.0f)
                                  ++built;
                              // Deleted here, on the host thread, possibly while the restore's
                              // non-parameter part is still queued for the message thread.
                              processor.reset();
                          }
                          done.store (true);
                      });
    // Messages have to keep flowing until the host thread is finished. Joining straight away would
    // block the message thread, and the loop would no longer run alongside the deletions.
    while (! done.load())
        test::pumpMessages (1);
    host.join();
    EXPECT_EQ (built.load(), 300);
}

TEST (PluginState, SavingOnAHostThreadWhileTheMessageThreadChangesTheState)
{
    // Meant for the ThreadSanitizer build as much as for this one: a host saves over and over
    // on its own thread while the message thread replaces text values and the current preset.
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto presetA = manager.createUserPreset ("A", { { "dry_wet", 0.25 } });
    const auto presetB = manager.createUserPreset ("B", { { "dry_wet", 0.75 } });

    std::atomic<bool> done { false };
    // std::launch::async forces a thread of its own; a deferred task would not start until get(),
    // after all the changes. The saver only counts, and the results are judged on the main thread.
    auto saver = std::async (std::launch::async, [&]
                             {
                                 std::set<std::string> seenPresets;
                                 int malformed = 0, blocks = 0;
                                 while (! done.load())
                                 {
                                     const auto block = saveState (processor);
                                     const auto json = foundation::StateSerializer::parse (block.getData(), block.getSize());
                                     ++blocks;
                                     // The shape is verified before indexing: three top-level
                                     // elements and five name/value pairs, hence ten entries. A
                                     // bad block is counted and skipped.
                                     if (! json.is_array() || json.size() != 3 || ! json[1].is_array() || json[1].size() != 10)
                                     {
                                         ++malformed;
                                         continue;
                                     }
                                     const auto& filterState = json[1][3];
                                     const auto& identifier = json[1][5];
                                     const auto& preset = json[1][7];
                                     // Each text must be whole. rfind with position 0 is a prefix
                                     // test, and an empty filter text is valid because a save can
                                     // come before the first change.
                                     if (! filterState.is_string() || ! identifier.is_string() || ! preset.is_object())
                                         ++malformed;
                                     else if (! (filterState.get<std::string>().rfind ("state-", 0) == 0 || filterState.get<std::string>().empty()))
                                         ++malformed;
                                     else
                                         seenPresets.insert (preset["name"].get<std::string>());
                                 }
                                 return std::tuple { blocks, malformed, seenPresets };
                             });

    auto& nonParams = processor.getNonParams();
    for (int i = 0; i < 400; ++i)
    {
        // The text grows and shrinks by up to 49 characters from one round to the next, so a save
        // that mixed old and new contents would have a good chance of being noticed.
        nonParams.filterState.set ("state-" + juce::String (i) + juce::String::repeatedString ("x", i % 50));
        nonParams.fileOrIdentifier.set ("/plugins/none-" + juce::String (i % 7) + ".vst3");
        manager.loadPreset (i % 2 == 0 ? presetA : presetB);
        if (i % 20 == 0)
            test::pumpMessages (1);
    }
    // Must come before get(): the saver loops until it sees this flag, and get() waits for the
    // saver to return.
    done.store (true);
    const auto [blocks, malformed, seenPresets] = saver.get();

    EXPECT_GT (blocks, 0);
    EXPECT_EQ (malformed, 0);
    for (const auto& name : seenPresets)
        EXPECT_TRUE (name == "A" || name == "B" || name == "Default") << name;
}

TEST (PluginState, SameHostedIdentifierFiresNothing)
{
    PluginProcessor processor;
    processor.getNonParams().fileOrIdentifier.set ("/x/Plug.vst3");
    int changes = 0;
    // Connected after the identifier is set, so the setup itself is not counted.
    auto c = processor.getNonParams().fileOrIdentifier.changeBroadcaster.connect ([&] (const juce::String&) { ++changes; });

    restore (processor, utf8Block (R"(["0.0.55",["filterState","4.abc","file_or_identifier","/x/Plug.vst3"],[]])"));
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (processor.getNonParams().filterState.get(), "4.abc");

    // The counterpart of the first restore: a different identifier does fire, once, which shows
    // that the zero above is not due to a dead connection.
    restore (processor, utf8Block (R"(["0.0.55",["file_or_identifier","/y/Other.vst3"],[]])"));
    EXPECT_EQ (changes, 1);
}

TEST (PluginState, WrongValueTypesReadAsEmptyValues)
{
    PluginProcessor processor;
    setEverything (processor);
    // Entries are read in pairs, so 7 with "x" and 5 with 5 are pairs whose name is not a string,
    // and "nope" is an unknown name. They must not shift or stop the reading of the valid names
    // around them.
    restore (processor, utf8Block (R"(["0.0.55",[7,"x","editor_bounds","wide","filterState",12,"file_or_identifier",null],)"
                                   R"(["dry_wet","half","saturation_type",true,"harmonic_onOff",1,"dsp_band_0eq_band_on_off",false,5,5,"nope",1]])"));

    EXPECT_EQ (processor.getNonParams().editorBounds.get(), std::make_pair (0, 0));
    EXPECT_EQ (processor.getNonParams().filterState.get(), "");
    // A value of the wrong type becomes zero, not the default of 0.5; only a name that is missing
    // altogether falls back to its default, as the frequency does below.
    EXPECT_FLOAT_EQ (processor.getParams().dryWet->get(), 0.0f);
    EXPECT_EQ (processor.getParams().saturationType->getIndex(), 0);
    // The number 1 is not accepted as true; a switch needs a JSON boolean.
    EXPECT_FALSE (processor.getParams().harmonicOnOff->get());
    // Power is stored as dsp_band_0eq_band_on_off, which this block sets with a proper boolean, so
    // this is an ordinary restore.
    EXPECT_FALSE (processor.getParams().power->get());
    EXPECT_FLOAT_EQ (processor.getParams().focusBand().freq->get(), 1000.0f); // unnamed: default
}

TEST (PluginState, BadInputChangesNothing)
{
    // Each block is either unreadable as JSON or not an array of exactly three elements. The
    // garbage case passes its length explicitly because it contains a zero byte, and the 100000
    // open brackets would exhaust the stack of a parser that recurses without a limit.
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases {
        { "empty", {} },
        { "garbage", juce::MemoryBlock ("\x01\x02\x03\xff\xfe\x00", 6) },
        { "object", utf8Block (R"({"a":1})") },
        { "two elements", utf8Block (R"(["0.0.55",[]])") },
        { "four elements", utf8Block (R"(["0.0.55",[],[],[]])") },
        { "string", utf8Block (R"("0.0.55")") },
        { "broken json", utf8Block (R"(["0.0.55",["editor_bounds",[1,2]],["dry_wet",0.1)") },
        { "invalid utf-8", utf8Block ("[\"0.0.55\",[\"filterState\",\"\xc3\x28\"],[]]") },
        { "deep nesting", utf8Block (std::string (100000, '[')) },
    };

    // Truncated UTF-16: an odd byte count, cut in the middle of the text.
    PluginProcessor reference;
    setEverything (reference);
    auto good = saveState (reference);
    cases.push_back ({ "truncated utf-16", juce::MemoryBlock (good.getData(), good.getSize() / 2 + 1) });

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        PluginProcessor processor;
        // Starting from non-default values separates "left alone" from "reset to defaults", which
        // would look the same on a fresh processor.
        setEverything (processor);
        const auto before = snapshot (processor);
        restore (processor, block);
        EXPECT_TRUE (snapshot (processor) == before);
    }
}

TEST (PluginState, HugeArraysAreReadWithoutHarm)
{
    // 200000 unknown pairs come before the one known name, so the reader has to get through 400000
    // entries and still find editor_bounds after them.
    std::string text = R"(["0.0.55",[)";
    for (int i = 0; i < 200000; ++i)
        text += R"("unknown",1,)";
    text += R"("editor_bounds",[10,20]],["output_gain",-1.5]])";

    PluginProcessor processor;
    restore (processor, utf8Block (text));
    EXPECT_EQ (processor.getNonParams().editorBounds.get(), std::make_pair (10, 20));
    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -1.5f);
}

/** The text form of a memory block as documented: size, ".", then six bits a character, LSB first. */
std::string referenceBlockEncoding (const std::vector<uint8_t>& bytes)
{
    static const char* table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string s = std::to_string (bytes.size()) + ".";
    // Rounds the bit count up to whole characters: 1 byte gives 13 / 6 = 2 characters, 3 bytes
    // give 29 / 6 = 4.
    const auto numChars = (8 * bytes.size() + 5) / 6;
    for (size_t i = 0; i < numChars; ++i)
    {
        int v = 0;
        for (int b = 0; b < 6; ++b)
        {
            const auto bit = 6 * i + (size_t) b;
            // Bits past the last byte count as zero, and the size test comes first so that they
            // are not read. The single byte 0xff gives 63, "+", then 3, "C", from its two
            // remaining bits: "1.+C".
            const auto set = bit / 8 < bytes.size() && ((bytes[bit / 8] >> (bit % 8)) & 1);
            v |= (set ? 1 : 0) << b;
        }
        s += table[v];
    }
    return s;
}

TEST (PluginState, MemoryBlockTextEncoding)
{
    EXPECT_EQ (juce::MemoryBlock().toBase64Encoding(), "0.");

    juce::Random random (3);
    // Three bytes fill four characters exactly, so sizes 1 to 7 cover each possible remainder in
    // the last character. The fixed seed gives the same bytes on each run.
    for (const auto size : { 1, 2, 3, 4, 5, 6, 7, 64, 1000 })
    {
        std::vector<uint8_t> bytes ((size_t) size);
        for (auto& b : bytes)
            b = (uint8_t) random.nextInt (256);
        const juce::MemoryBlock block (bytes.data(), bytes.size());

        const auto encoded = block.toBase64Encoding();
        EXPECT_EQ (encoded.toStdString(), referenceBlockEncoding (bytes)) << size;

        juce::MemoryBlock decoded;
        EXPECT_TRUE (decoded.fromBase64Encoding (encoded));
        EXPECT_EQ (decoded, block);
    }
}

} // namespace brantel

namespace brantel
{
class RestoreHeardAtBlockSize : public ::testing::TestWithParam<int>
{
};

// The reference is restored before prepareToPlay, the tested processor after it and from another
// thread. Once the glides have ended, both must give the same output, without any message pumped
// between restore and rendering.
TEST_P (RestoreHeardAtBlockSize, FromAnotherThreadWithoutMessagesItSoundsAsIfAppliedBefore)
{
    // A command-line host: it restores on its own thread and renders at once, never running a
    // message loop in between.
    const auto blockSize = GetParam();
    constexpr double sampleRate = 48000.0;
    const auto block = utf8Block (R"(["0.0.55",[],["output_gain",-12.0,"dry_wet",0.0,"harmonic_onOff",true,"saturation_type",1,"warmth_saturator",9.0]])");
    const auto input = test::makeSine (2, static_cast<int> (sampleRate / 2), sampleRate, 220.0, 0.5f);

    PluginProcessor reference;
    restore (reference, block);
    reference.prepareToPlay (sampleRate, blockSize);
    const auto expected = test::processInBlocks (reference, input, blockSize);

    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    std::thread ([&] { restore (processor, block); }).join();
    const auto output = test::processInBlocks (processor, input, blockSize);

    // From 100 ms on the 50 ms glides are over.
    const auto from = static_cast<int> (sampleRate / 10);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < output.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));
    // gainToDecibels bottoms out at -100 dB, so identical outputs still pass. The limit of -90 dB
    // allows a difference of about 0.00003 per sample.
    EXPECT_LE (juce::Decibels::gainToDecibels (worst), -90.0f);
}

// With 8192 the comparison starts at sample 4800, inside the first block, so the restored values
// must already take effect in that block; waiting for the second would be heard as a difference.
INSTANTIATE_TEST_SUITE_P (PluginState, RestoreHeardAtBlockSize, ::testing::Values (32, 512, 8192));

} // namespace brantel
