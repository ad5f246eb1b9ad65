#pragma once

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

namespace brantel::test
{
/** The VST3 build of the test plug-in TestGain, listed as known so it can be hosted; an empty description if it cannot be found. */
inline juce::PluginDescription listTestGain (PluginManager& manager)
{
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : manager.getFormatManager().getFormats())
        if (format->getName() == "VST3")
            format->findAllTypesForFile (types, CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
    if (types.isEmpty())
        return {};
    manager.getKnownPluginList().addType (*types[0]);
    return *types[0];
}

/** Counts the host's view of edits: gestures and value changes, per parameter index. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    std::map<int, int> changes, begins, ends;
};

/** A real processor with its real editor open, as a host would show it. */
struct EditorTestFixture : ::testing::Test
{
    PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder { processor.createEditor() };
    PluginEditor& editor = dynamic_cast<PluginEditor&> (*editorHolder);
    PluginParameterState& params = processor.getParams();

    template <typename T>
    T& child()
    {
        auto* c = findChild<T> (editor);
        if (c == nullptr)
            throw std::runtime_error ("missing child");
        return *c;
    }

    /** Lets the parameter listeners announce what changed, as their 20 ms poll would. */
    void broadcastParameterChanges() { processor.getState().getParameterListeners().updateBroadcastersFromMessageThread(); }

    /** A click as the user makes it (the button's own click path), then the listeners' next poll. */
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (5);
        broadcastParameterChanges();
    }

    /** A value set by the host, then the listeners' next poll. */
    void hostSets (juce::RangedAudioParameter& param, float plainValue)
    {
        setParam (param, plainValue);
        broadcastParameterChanges();
    }
};

} // namespace brantel::test
