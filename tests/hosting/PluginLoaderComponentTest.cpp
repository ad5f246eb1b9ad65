/*
 * Checks the plug-in loader panel against a known list of two made-up plug-ins and one excluded
 * file. Each test gets a fresh processor and panel from the fixture, which pumps messages so that
 * the table has its rows before the test body runs. Opening a plug-in is seen through the panel's
 * callback, which adds the chosen identifier to an array, so an empty array means that nothing was
 * opened. The row menu's choice is followed further, into the settings file and a second
 * processor.
 */
#include "TestUtils.h"
#include "gui/GuiTestUtils.h"
#include "gui/lnf/LookAndFeels.h"
#include "hosting/PluginLoaderComponent.h"
#include "hosting/PluginManager.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    // The paths need not exist, since the tests only compare them as text. The id is the hash of
    // the name, which is the same on every run and differs between the two entries.
    juce::PluginDescription makeDescription (const juce::String& name, const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = file;
        d.uniqueId = name.hashCode();
        return d;
    }

    struct LoaderFixture : ::testing::Test
    {
        LoaderFixture()
        {
            // A processor starts with the list kept in the shared settings file, so plug-ins and
            // exclusions are both emptied first; entries left by another run would shift the row
            // numbers the tests rely on.
            auto& list = processor.getPluginManager().getKnownPluginList();
            list.clear();
            list.clearBlacklistedFiles();
            list.addType (makeDescription ("Alpha", "/plugins/Alpha.vst3"));
            list.addType (makeDescription ("Beta", "/plugins/Beta.vst3"));
            list.addToBlacklist ("/plugins/Crashy.vst3");

            loader = std::make_unique<PluginLoaderComponent> (processor.getPluginManager());
            // The editor's look, which the panel takes its colours from there.
            loader->setLookAndFeel (&look);
            loader->onPluginChosen = [this] (const juce::PluginDescription& d) { chosen.add (d.fileOrIdentifier); };
            loader->setSize (400, 555);
            test::pumpMessages (50); // the table sorts the list and takes its rows
        }

        juce::TableListBox& table() { return loader->getPluginListComponent().getTableListBox(); }

        /** A double-click as the panel hears it from the table: through its mouse listener. */
        void doubleClickRow (int row)
        {
            table().selectRow (row);
            // The table has row components only for rows in view, so this is null for one scrolled
            // out; the fixture's size keeps all three rows visible.
            auto* rowComponent = table().getComponentForRowNumber (row);
            ASSERT_NE (rowComponent, nullptr);
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          rowComponent, rowComponent, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                          juce::Time::getCurrentTime(), 2, false);
            loader->mouseDoubleClick (event);
        }

        // Declaration order matters: members are destroyed in reverse, so the panel goes before
        // the look and the plug-in manager it refers to.
        PluginProcessor processor;
        lnf::GlobalLNF look;
        std::unique_ptr<PluginLoaderComponent> loader;
        juce::StringArray chosen;
    };
} // namespace

TEST_F (LoaderFixture, BuildsTheFrameworkTableOurWay)
{
    auto& list = loader->getPluginListComponent();
    EXPECT_EQ (list.getOptionsButton().getButtonText(), "OPTIONS");
    table().selectRow (0);
    table().selectRow (1, false, false); // a second row replaces the first: single selection
    EXPECT_EQ (table().getNumSelectedRows(), 1);
    EXPECT_EQ (table().getHeader().getColumnWidth (5), 100);
    EXPECT_EQ (table().getHeader().getColumnName (5), "Description");

    EXPECT_EQ (loader->openButton.getButtonText(), "OPEN");
    EXPECT_EQ (loader->deactivateButton.getButtonText(), "DEACTIVATE");
    EXPECT_EQ (loader->closeButton.getButtonText(), "CLOSE");
}

TEST_F (LoaderFixture, OpensOnlyAPluginsRow)
{
    // Read after the fixture has let the table sort the list, so types[1] is the plug-in shown in
    // row 1.
    const auto types = processor.getPluginManager().getKnownPluginList().getTypes();
    ASSERT_EQ (types.size(), 2);
    ASSERT_EQ (table().getNumRows(), 3); // the excluded file comes last

    doubleClickRow (2);
    EXPECT_TRUE (chosen.isEmpty());

    table().deselectAllRows();
    loader->onOpenPlugin();
    EXPECT_TRUE (chosen.isEmpty());

    doubleClickRow (1);
    EXPECT_EQ (chosen, juce::StringArray (types[1].fileOrIdentifier));

    loader->onPluginChosen = nullptr;
    doubleClickRow (0); // nobody to tell: nothing happens
    EXPECT_EQ (chosen.size(), 1);
}

TEST_F (LoaderFixture, LaysOutButtonsListTableAndOptionsAtAnyHeight)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> list, table, options;
    };
    // The list takes what is left under the 50 pixel button strip, its table 30 pixels less, and
    // the options button sits 25 above its bottom. At height 555 that is 505, 475 and 480; at 80
    // it is 30, 0 and 5. At 50 the table's height stops at 0 while the button's position goes on
    // to -25.
    const Case cases[] = {
        { 400, 555, { 0, 50, 400, 505 }, { 1, 0, 399, 475 }, { 10, 480, 65, 19 } },
        { 400, 80, { 0, 50, 400, 30 }, { 1, 0, 399, 0 }, { 10, 5, 65, 19 } },
        { 300, 50, { 0, 50, 300, 0 }, { 1, 0, 299, 0 }, { 10, -25, 65, 19 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        loader->setSize (c.width, c.height);
        auto& list = loader->getPluginListComponent();
        EXPECT_EQ (loader->openButton.getBounds(), juce::Rectangle<int> (10, 10, 50, 30));
        EXPECT_EQ (loader->deactivateButton.getBounds(), juce::Rectangle<int> (76, 10, 86, 30));
        EXPECT_EQ (loader->closeButton.getBounds(), juce::Rectangle<int> (c.width - 40, 10, 30, 30));
        EXPECT_EQ (list.getBounds(), c.list);
        EXPECT_EQ (list.getTableListBox().getBounds(), c.table);
        EXPECT_EQ (list.getOptionsButton().getBounds(), c.options);
    }
}

TEST_F (LoaderFixture, PaintsTheBackgroundAndItsLines)
{
    const auto w = loader->getWidth();
    const auto h = loader->getHeight();
    const auto image = test::render (*loader);

    // x = 200 lies between the buttons and, below the table, right of the options button.
    EXPECT_EQ (image.getPixelAt (200, 25), colours::bgLight);
    EXPECT_EQ (image.getPixelAt (200, 0), colours::bgHighlight);
    EXPECT_EQ (image.getPixelAt (0, 25), colours::bgShadow);
    EXPECT_EQ (image.getPixelAt (0, h - 10), colours::bgShadow);
    EXPECT_EQ (image.getPixelAt (200, 49), colours::bgShadow);
    // At the fixture's height of 555 this is y = 525, the first row below the table (50 + 475).
    EXPECT_EQ (image.getPixelAt (200, h - 30), colours::bgShadow);
    EXPECT_EQ (image.getPixelAt (200, h - 1), colours::bgShadow);
    EXPECT_EQ (image.getPixelAt (200, h - 15), colours::bgMed);
    EXPECT_EQ (image.getPixelAt (w - 5, h - 29), colours::bgMed);
}

} // namespace brantel

namespace brantel
{
TEST_F (LoaderFixture, ARowsMenuKeepsAPluginInsideTheEffectAndTheSettingsFileRemembersIt)
{
    auto& manager = processor.getPluginManager();
    const auto types = manager.getKnownPluginList().getTypes();
    // The item is returned by value, action included, because the menu passed in is a temporary
    // that is gone once the caller uses the result.
    const auto findItem = [] (const juce::PopupMenu& menu) -> std::optional<juce::PopupMenu::Item>
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == PluginLoaderComponent::runInsideItem)
                return it.getItem();
        return {};
    };

    // By default every plug-in runs in its own process.
    auto item = findItem (loader->createRowMenu (0));
    ASSERT_TRUE (item.has_value());
    EXPECT_FALSE (item->isTicked);
    item->action();
    EXPECT_TRUE (manager.runsInProcess (types[0].fileOrIdentifier));
    EXPECT_FALSE (manager.runsInProcess (types[1].fileOrIdentifier));

    // Kept by identifier beside the known list, for every instance from now on.
    EXPECT_TRUE (manager.getSettingsFile().loadFileAsString().contains (types[0].fileOrIdentifier));
    {
        PluginProcessor another;
        EXPECT_TRUE (another.getPluginManager().runsInProcess (types[0].fileOrIdentifier));
    }

    // A menu's tick is fixed when the menu is built, so the change shows only in a new one.
    item = findItem (loader->createRowMenu (0));
    ASSERT_TRUE (item.has_value());
    EXPECT_TRUE (item->isTicked);
    item->action();
    EXPECT_FALSE (manager.runsInProcess (types[0].fileOrIdentifier));

    // An excluded file has nothing to run.
    EXPECT_FALSE (findItem (loader->createRowMenu (2)).has_value());
}
} // namespace brantel
