#include "PluginLoaderComponent.h"

#include "PluginManager.h"

namespace brantel
{
namespace
{
    // The scanner program answers one file at a time, so more threads would only queue up in
    // front of it; and the list view ends a scan as soon as any thread runs out of files,
    // telling the others to stop, which cancels the files they were still waiting to send.
    // One thread scans every file.
    constexpr int scanningThreads = 1;
    constexpr int descriptionColumnId = 5; // the framework table's "Description" column
    constexpr int descriptionColumnWidth = 100;
} // namespace

/**
    The framework's table model with one change: the menu a row opens also says whether that
    plug-in runs inside the effect's process.
*/
class PluginLoaderComponent::RowMenuModel : public juce::TableListBoxModel
{
public:
    RowMenuModel (PluginLoaderComponent& o, juce::TableListBoxModel& framework) : owner (o), model (framework) {}

    int getNumRows() override { return model.getNumRows(); }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override
    {
        model.paintRowBackground (g, row, width, height, selected);
    }
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override
    {
        model.paintCell (g, row, column, width, height, selected);
    }
    void deleteKeyPressed (int row) override { model.deleteKeyPressed (row); }
    void sortOrderChanged (int column, bool forwards) override { model.sortOrderChanged (column, forwards); }

    void cellClicked (int row, int column, const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu() || ! juce::isPositiveAndBelow (row, getNumRows()))
        {
            model.cellClicked (row, column, e);
            return;
        }
        owner.createRowMenu (row).showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (owner));
    }

private:
    PluginLoaderComponent& owner;
    juce::TableListBoxModel& model;
};

PluginLoaderComponent::PluginLoaderComponent (PluginManager& m)
    : manager (m),
      knownPluginList (manager.getKnownPluginList()),
      // No crash-marker file and no properties file: crash protection is the scanner program's
      // job, and the folders of a scan are not remembered.
      pluginList (manager.getFormatManager(), manager.getKnownPluginList(), juce::File(), nullptr, true)
{
    pluginList.setNumberOfThreadsForScanning (scanningThreads);
    pluginList.setOptionsButtonText ("OPTIONS");

    auto& table = pluginList.getTableListBox();
    table.setMultipleSelectionEnabled (false);
    if (auto* framework = table.getModel())
    {
        rowMenuModel = std::make_unique<RowMenuModel> (*this, *framework);
        table.setModel (rowMenuModel.get());
    }
    table.getHeader().setColumnWidth (descriptionColumnId, descriptionColumnWidth);

    // Rows are components of the table, so their double-clicks only reach the panel this way.
    table.addMouseListener (this, true);

    hostedPlugin.setJustificationType (juce::Justification::centredLeft);
    hostedPlugin.setMinimumHorizontalScale (0.6f);
    hostedPlugin.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (pluginList);
    addChildComponent (hostedPlugin);
    addAndMakeVisible (openButton);
    addAndMakeVisible (deactivateButton);
    addAndMakeVisible (closeButton);
    addChildComponent (reloadButton);
}

PluginLoaderComponent::~PluginLoaderComponent()
{
    pluginList.getTableListBox().removeMouseListener (this);
}

void PluginLoaderComponent::onOpenPlugin()
{
    juce::MouseCursor::showWaitCursor();

    const auto row = pluginList.getTableListBox().getSelectedRow();

    // The table lists the known plug-ins in the list's order, then the excluded files.
    const auto types = knownPluginList.getTypes();
    if (juce::isPositiveAndBelow (row, types.size()) && onPluginChosen)
        onPluginChosen (types.getReference (row));

    juce::MouseCursor::hideWaitCursor();
}

juce::PopupMenu PluginLoaderComponent::createRowMenu (int row)
{
    auto menu = pluginList.createMenuForRow (row);

    // Excluded files come after the known plug-ins and have nothing to run.
    const auto types = knownPluginList.getTypes();
    if (! juce::isPositiveAndBelow (row, types.size()))
        return menu;

    const auto identifier = types.getReference (row).fileOrIdentifier;
    const auto inside = manager.runsInProcess (identifier);
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item (runInsideItem)
                      .setTicked (inside)
                      .setAction ([this, identifier, inside] { manager.setRunsInProcess (identifier, ! inside); }));
    return menu;
}

void PluginLoaderComponent::setHostedPluginText (const juce::String& text, bool offersReload)
{
    hostedPlugin.setText (text, juce::dontSendNotification);
    hostedPlugin.setTooltip (text);
    hostedPlugin.setVisible (text.isNotEmpty() && deactivateButton.isVisible());
    reloadButton.setVisible (offersReload && deactivateButton.isVisible());
    wantsReload = offersReload;
    resized();
}

void PluginLoaderComponent::showButtons (bool shouldShow)
{
    for (auto* button : { &openButton, &deactivateButton, &closeButton })
        button->setVisible (shouldShow);
    hostedPlugin.setVisible (shouldShow && hostedPlugin.getText().isNotEmpty());
    reloadButton.setVisible (shouldShow && wantsReload);
}

void PluginLoaderComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    onOpenPlugin();
}

void PluginLoaderComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    openButton.setBounds (10, 10, 50, 30);
    deactivateButton.setBounds (76, 10, 86, 30);
    closeButton.setBounds (w - 40, 10, 30, 30);
    // Between DEACTIVATE and CLOSE, after Reload when it is offered; a long name fits in two lines.
    reloadButton.setBounds (170, 10, 60, 30);
    const auto nameLeft = wantsReload ? 236 : 170;
    hostedPlugin.setBounds (nameLeft, 10, juce::jmax (0, w - 40 - 6 - nameLeft), 30);
    hostedPlugin.setFont (juce::Font (13.0f));
    hostedPlugin.setColour (juce::Label::textColourId, findColour (hostedTextColourId));

    // The list view lays out its own children here; the table and options button then take
    // the places this panel gives them.
    pluginList.setBounds (0, listViewTop, w, h - listViewTop);

    const auto listHeight = pluginList.getHeight();
    pluginList.getTableListBox().setBounds (pluginList.getLocalBounds().withTrimmedLeft (1).withTrimmedBottom (listViewFooterHeight));
    pluginList.getOptionsButton().setBounds (10, listHeight - 25, 65, 19);
}

void PluginLoaderComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto listTop = pluginList.getY();

    g.fillAll (findColour (backgroundColourId));

    g.setColour (findColour (listBackgroundColourId));
    g.fillRect (pluginList.getBounds());

    g.setColour (findColour (shadowColourId));
    g.fillRect (0, 0, 1, h);

    g.setColour (findColour (highlightColourId));
    g.fillRect (0, 0, w, 1);

    g.setColour (findColour (shadowColourId));
    g.fillRect (0, listTop - 1, w, 1);
    g.fillRect (0, h - 1, w, 1);
    g.fillRect (0, h - listViewFooterHeight, w, 1);
}

} // namespace brantel
