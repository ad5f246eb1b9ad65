#include "DesktopSession.h"
#include "foundation/state/StateSerializer.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
TEST (Standalone, RestoresTheLastStateAfterARestart)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    const auto settingsFile = home.getChildFile (".config/Cinderhold.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    // What the app kept from an earlier session: a state with settings away from the defaults,
    // as UTF-8, which the app reads but never writes. A UTF-16 block afterwards is the app's own.
    {
        juce::MemoryBlock saved;
        PluginProcessor processor;
        auto& params = processor.getParams();
        params.outputGain->setValueNotifyingHost (params.outputGain->convertTo0to1 (-7.25f));
        params.saturationType->setValueNotifyingHost (params.saturationType->convertTo0to1 (2.0f));
        processor.getNonParams().editorBounds.set ({ 1111, 666 });
        processor.getStateInformation (saved);
        const auto utf8 = foundation::StateSerializer::readText (saved.getData(), saved.getSize());

        juce::PropertiesFile settings (settingsFile, {});
        settings.setValue ("filterState", juce::MemoryBlock (utf8.data(), utf8.size()).toBase64Encoding());
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    {
        // The app restores the saved state before it shows its window; a slow, busy machine
        // gets a minute for that.
        test::DesktopSession desktop (home);
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow ("Cinderhold", 60000);
        ASSERT_TRUE (window.isNotEmpty());
        ASSERT_TRUE (desktop.closeApp (window));
    }

    // The app wrote its state back when it quit, and it is the one it restored.
    juce::PropertiesFile settings (settingsFile, {});
    juce::MemoryBlock restored;
    ASSERT_TRUE (restored.fromBase64Encoding (settings.getValue ("filterState")));
    ASSERT_GE (restored.getSize(), 2u);
    EXPECT_EQ (static_cast<juce::uint8> (restored[0]), 0xff);
    EXPECT_EQ (static_cast<juce::uint8> (restored[1]), 0xfe);

    PluginProcessor check;
    check.setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
    EXPECT_FLOAT_EQ (check.getParams().outputGain->get(), -7.25f);
    EXPECT_EQ (check.getParams().saturationType->getIndex(), 2);
    EXPECT_EQ (check.getNonParams().editorBounds.get(), std::make_pair (1111, 666));
}

} // namespace brantel
