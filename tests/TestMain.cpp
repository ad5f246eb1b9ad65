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

    // Components are drawn off-screen. Without a display named, JUCE would connect to :0, which
    // may be an end-to-end test's private X server running at the same time; a display that
    // cannot exist keeps every run alike. The end-to-end tests name theirs for the app itself.
    setenv ("DISPLAY", ":65535", 1);

    int result = 0;
    {
        // The test thread is the message thread, as the host's main thread is for a plug-in.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
