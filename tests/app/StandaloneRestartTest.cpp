#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    /**
        Runs the standalone app under a virtual X server with the given home until its window is
        up (it restores the saved state before it shows one), then asks it to quit as a desktop
        would. Returns what the shell reports: 0 when the app showed its window and quit cleanly.
    */
    int runStandaloneOnce (const juce::File& home)
    {
        const auto script = juce::String()
                            + "HOME=\"" + home.getFullPathName() + "\" \"" + CINDERHOLD_STANDALONE_PATH + "\" >/dev/null 2>&1 & pid=$!; "
                            // Up to 60 s for the window, so a slow, busy machine is not a failure.
                            + "tries=0; "
                            + "until xdotool search --onlyvisible --name \"^Cinderhold$\" >/dev/null 2>&1; do "
                            + "  kill -0 $pid 2>/dev/null || { echo \"the app ended before it showed its window\" >&2; exit 3; }; "
                            + "  tries=$((tries + 1)); "
                            + "  [ $tries -lt 600 ] || { kill -KILL $pid; echo \"no window within 60 s\" >&2; exit 2; }; "
                            + "  sleep 0.1; "
                            + "done; "
                            + "kill -INT $pid; wait $pid";
        return std::system (("xvfb-run -a sh -c '" + script + "'").toRawUTF8());
    }
} // namespace

TEST (Standalone, RestoresTheLastStateAfterARestart)
{
    if (std::system ("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";

    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    ASSERT_TRUE (home.createDirectory());
    const auto settingsFile = home.getChildFile (".config/Cinderhold.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    // What the app kept from an earlier session: a state with settings away from the defaults.
    juce::MemoryBlock saved;
    {
        PluginProcessor processor;
        auto& params = processor.getParams();
        params.outputGain->setValueNotifyingHost (params.outputGain->convertTo0to1 (-7.25f));
        params.saturationType->setValueNotifyingHost (params.saturationType->convertTo0to1 (2.0f));
        processor.getNonParams().editorBounds.set ({ 1111, 666 });
        processor.getStateInformation (saved);
    }
    {
        juce::PropertiesFile settings (settingsFile, {});
        settings.setValue ("filterState", saved.toBase64Encoding());
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    const auto before = juce::Time (2001, 0, 1, 0, 0);
    settingsFile.setLastModificationTime (before);

    ASSERT_EQ (runStandaloneOnce (home), 0);

    // The app restored the block at start and wrote it back when it quit.
    EXPECT_GT (settingsFile.getLastModificationTime(), before);
    juce::PropertiesFile settings (settingsFile, {});
    juce::MemoryBlock restored;
    ASSERT_TRUE (restored.fromBase64Encoding (settings.getValue ("filterState")));

    PluginProcessor check;
    check.setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
    EXPECT_FLOAT_EQ (check.getParams().outputGain->get(), -7.25f);
    EXPECT_EQ (check.getParams().saturationType->getIndex(), 2);
    EXPECT_EQ (check.getNonParams().editorBounds.get(), std::make_pair (1111, 666));
}

} // namespace brantel
