#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace brantel
{
class PluginManager;

/**
    The plug-in browser: the known plug-ins in the framework's table, its OPTIONS menu for
    scanning (which runs through the scanner program), and the buttons that open, unload and
    hide. Double-clicking a plug-in's row, or pressing OPEN with nothing hosted, hands the
    chosen description to onPluginChosen. Message thread only.

    Its colours come from the ids below, set on it or on its look-and-feel, and whoever shows
    the panel gives the close button its look: the browser knows nothing of the editor's style.
*/
class PluginLoaderComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2c1d001, // behind the buttons
        listBackgroundColourId,         // behind the table and the options button
        highlightColourId,              // the top edge
        shadowColourId,                 // the left edge, the bottom edge and the lines around the table
        hostedTextColourId,             // the hosted plug-in's name in the top row
    };

    explicit PluginLoaderComponent (PluginManager& manager);
    ~PluginLoaderComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Any double-click on the panel or inside the table opens the selected row. */
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** Hands the plug-in selected in the table to onPluginChosen; an excluded file's row, or no
        selection, does nothing. */
    void onOpenPlugin();

    /** Called with the plug-in the user opens; may be empty. */
    std::function<void (const juce::PluginDescription&)> onPluginChosen;

    /**
        What the top row says of the hosted plug-in: its name, or that it is not available; for
        one that crashed or stopped responding, with Reload beside it (DEACTIVATE removes it).
    */
    void setHostedPluginText (const juce::String& text, bool offersReload = false);
    juce::String getHostedPluginText() const { return hostedPlugin.getText(); }

    /** The menu a row opens with the right mouse button: the framework's, and where the plug-in runs. */
    juce::PopupMenu createRowMenu (int row);
    static constexpr auto runInsideItem = "Run inside Cinderhold";

    static constexpr int listViewTop = 50;
    static constexpr int listViewFooterHeight = 30;

private:
    class RowMenuModel;

    PluginManager& manager;
    juce::KnownPluginList& knownPluginList;
    juce::PluginListComponent pluginList;
    std::unique_ptr<RowMenuModel> rowMenuModel;
    juce::Label hostedPlugin;
    bool wantsReload = false;

public:
    juce::TextButton openButton { "OPEN" };
    juce::TextButton deactivateButton { "DEACTIVATE" };
    juce::TextButton closeButton { "CLOSE" };
    juce::TextButton reloadButton { "Reload" };

    /** The top row's buttons, with the browser column, or none. */
    void showButtons (bool shouldShow);

    /** The framework's table and options button, for the editor and tests. */
    juce::PluginListComponent& getPluginListComponent() noexcept { return pluginList; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLoaderComponent)
};

} // namespace brantel
