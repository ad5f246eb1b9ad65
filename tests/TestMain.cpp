#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Everything the effect keeps in the user's folders (settings, known plug-ins, presets)
    // goes to a fresh home for this run, never to the real one.
    const auto home = juce::File::createTempFile ("cinderhold-test-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Without a display the tests run headless. JUCE would then try ":0", where a parallel
    // end-to-end test may have started its private X server, and this run would die with it.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", ":65000", 1);

    // Hosted plug-ins run in Probehost, which lives beside the plug-in or program that holds the
    // effect; this test program is neither, so it names the one this build made.
    setenv ("CINDERHOLD_PROBEHOST", CINDERHOLD_PROBEHOST_PATH, 0);

    int result = 0;
    {
        // The test thread is the message thread, as the host's main thread is for a plug-in.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
