#include "PluginEditor.h"

#include "PanelWidths.h"
#include "hosting/UnavailablePluginNotice.h"

namespace brantel
{
namespace
{
    // A state block whose size is missing or of the wrong shape reads as 0 × 0; such an editor
    // could never be seen or grabbed again, so that dimension opens at its default instead.
    std::pair<int, int> usableSize (std::pair<int, int> stored)
    {
        return { stored.first > 0 ? stored.first : PluginNonParameterState::defaultEditorWidth,
                 stored.second > 0 ? stored.second : PluginNonParameterState::defaultEditorHeight };
    }

    HarmonicComponent::Parameters saturatorsOf (PluginParameterState& params)
    {
        return { *params.crunchSaturator, *params.warmthSaturator, *params.gritSaturator, *params.saturationType, *params.harmonicOnOff };
    }
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      hostContextProvider (p, *this),
      presetFileInterface (p.getPresetManager()),
      toolbar (*p.getParams().power, p.getState().getParameterListeners(), p.getPresetManager(), presetFileInterface),
      footbar (p.getEditHistory(), PluginProcessor::versionString),
      eqEditor (p.getParams().focusBand(),
                *p.getParams().power,
                p.getState().getParameterListeners(),
                [&p] { return p.getSampleRate(); },
                p.getInputSpectrum(),
                p.getOutputSpectrum(),
                { *p.getParams().harmonicOnOff, *p.getParams().saturationType }),
      focusPanel (p.getParams().focusBand(), p.getState().getParameterListeners()),
      harmonicsPanel (saturatorsOf (p.getParams()), *p.getParams().autoGainOnOff, p.getState().getParameterListeners()),
      mixPanel (*p.getParams().dryWet, *p.getParams().outputGain),
      pluginLoader (p.getPluginManager())
{
    juce::LookAndFeel::setDefaultLookAndFeel (&globalLNF);
    // The browser knows none of the editor's looks; its close button is drawn as a cross here.
    pluginLoader.closeButton.setLookAndFeel (&hidePluginListLNF);

    // Later children are drawn over earlier ones.
    addAndMakeVisible (toolbar);
    addAndMakeVisible (footbar);
    addAndMakeVisible (eqEditor);
    addAndMakeVisible (focusPanel);
    addAndMakeVisible (harmonicsPanel);
    addAndMakeVisible (mixPanel);
    addAndMakeVisible (pluginLoader);

    // A plug-in opened from the browser starts from its own defaults.
    pluginLoader.onPluginChosen = [this] (const juce::PluginDescription& description)
    {
        updateNewActivePlugin (description.fileOrIdentifier, {});
    };

    // Undo and redo reach the editor from whichever of its children has the focus.
    setWantsKeyboardFocus (true);

    // Any size the host or the user asks for; the layout copes with all of them.
    setResizable (true, true);

    // Runs before the controller exists, so the browser column starts out shown.
    const auto [width, height] = usableSize (p.getNonParams().editorBounds.get());
    setSize (width, height);

    connections += p.getNonParams().editorBounds.changeBroadcaster.connect (
        [this] (const std::pair<int, int>& bounds)
        {
            const auto [w, h] = usableSize (bounds);
            setSize (w, h);
        });

    controller = std::make_unique<EditorController> (*this, p);

    p.getPluginManager().addListener (this);
    showHostedPluginStatus();
}

PluginEditor::~PluginEditor()
{
    pluginProcessor.getPluginManager().removeListener (this);

    // A drag that this editor's going cuts short is still the user's step.
    pluginProcessor.getEditHistory().closeUnfinishedGestures();

    // The hosted plug-in's editor lives in the window and must go before this editor does.
    pluginWindow.clearContentComponent();

    // Another editor may have installed its own look since; that one stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &globalLNF)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    controller.reset();
    connections.clear();
}

void PluginEditor::showHostedPluginStatus()
{
    auto& manager = pluginProcessor.getPluginManager();
    using Availability = PluginManager::Availability;
    const auto availability = manager.getAvailability();
    const auto failed = availability == Availability::crashed || availability == Availability::stoppedResponding;
    const auto unavailable = failed || availability == Availability::unavailable;
    const auto name = manager.getHostedPluginName();
    const auto text = availability == Availability::crashed             ? name + PluginManager::crashedSuffix
                      : availability == Availability::stoppedResponding ? name + PluginManager::stoppedRespondingSuffix
                      : unavailable                                      ? name + PluginManager::notAvailableSuffix
                                                                         : name;
    pluginLoader.setHostedPluginText (text, failed);

    // The window says so in place of the editor; it shows itself only when asked (OPEN), or
    // where the editor it replaces was showing.
    auto* notice = dynamic_cast<UnavailablePluginNotice*> (pluginWindow.getContentComponent());
    if (unavailable && (notice == nullptr || notice->getMessage() != text))
    {
        auto* replacement = new UnavailablePluginNotice (text, failed);
        replacement->reloadButton.onClick = [this] { pluginProcessor.getPluginManager().reloadHostedPlugin(); };
        replacement->removeButton.onClick = [this] { closeHostedPlugin(); };
        pluginWindow.setContentOwned (replacement, true);
    }
    else if (! unavailable && notice != nullptr)
    {
        pluginWindow.clearContentComponent();
    }
}

void PluginEditor::hostedPluginChanged (juce::AudioPluginInstance* instance)
{
    // Back from a crash, the plug-in's editor returns where the notice was, only if it showed.
    auto* notice = dynamic_cast<UnavailablePluginNotice*> (pluginWindow.getContentComponent());
    const auto reloaded = notice != nullptr && notice->offersReload();
    const auto windowWasShowing = pluginWindow.isVisible();

    showHostedPluginStatus();
    const auto availability = pluginProcessor.getPluginManager().getAvailability();
    if (availability == PluginManager::Availability::crashed || availability == PluginManager::Availability::stoppedResponding)
        return;

    // An editor of any other instance belongs to a plug-in that has just been replaced or
    // removed; it goes now, while that instance still exists.
    if (auto* shown = dynamic_cast<juce::AudioProcessorEditor*> (pluginWindow.getContentComponent());
        shown != nullptr && shown->getAudioProcessor() != instance)
        pluginWindow.clearContentComponent();

    const auto node = pluginProcessor.getHostedNode();
    if (instance == nullptr || node == nullptr)
        return;

    auto* hosted = node->getProcessor();
    if (! hosted->hasEditor())
    {
        pluginWindow.setVisible (false);
        return;
    }

    if (reloaded && ! windowWasShowing)
        return;

    if (auto* editor = hosted->createEditorIfNeeded())
    {
        pluginWindow.setContentOwned (editor, true);
        pluginWindow.setAlwaysOnTop (true);
        pluginWindow.setVisible (true);
    }
}

void PluginEditor::updateNewActivePlugin (const juce::String& fileOrIdentifier, const juce::String& state, PluginManager::Origin origin)
{
    if (origin == PluginManager::Origin::user)
        pluginProcessor.getEditHistory().recordHostedPluginChange ([&] { replaceHostedPlugin (fileOrIdentifier, state, origin); });
    else
        replaceHostedPlugin (fileOrIdentifier, state, origin);
}

void PluginEditor::closeHostedPlugin (PluginManager::Origin origin)
{
    updateNewActivePlugin ({}, {}, origin);
}

void PluginEditor::replaceHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& state, PluginManager::Origin origin)
{
    if (pluginProcessor.getNonParams().fileOrIdentifier.get() != fileOrIdentifier)
        pluginWindow.clearContentComponent();
    pluginProcessor.replaceHostedPlugin (fileOrIdentifier, state, origin);
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    const auto isZ = code == 'z' || code == 'Z';
    const auto isY = code == 'y' || code == 'Y';
    auto& history = pluginProcessor.getEditHistory();

    if (isZ && ! mods.isShiftDown())
        history.undo();
    else if ((isZ && mods.isShiftDown()) || (isY && ! mods.isShiftDown()))
        history.redo();
    else
        return false;
    return true;
}

bool PluginEditor::isBrowserColumnShown() const
{
    return controller == nullptr || pluginLoader.closeButton.isVisible();
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (colours::bgLight);

    // The seam between the central area and the bottom panels.
    g.setColour (colours::bgHighlight);
    g.fillRect (0, getHeight() - 225, getWidth(), 1);
}

void PluginEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto footbarHeight = juce::jmin (h, 25);
    footbar.setBounds (0, h - footbarHeight, w, footbarHeight);
    auto remaining = h - footbarHeight;

    const auto browserShown = isBrowserColumnShown();
    if (browserShown)
        pluginLoader.setBounds (w - browserWidth, 0, browserWidth, remaining - 200);
    else
        pluginLoader.setBounds ({});

    const auto toolbarHeight = juce::jmin (remaining, 50);
    toolbar.setBounds (0, 0, w, toolbarHeight);
    remaining -= toolbarHeight;

    const auto bandHeight = juce::jmin (remaining, 200);
    remaining -= bandHeight;
    const auto bandTop = toolbarHeight + remaining;

    constexpr int focusWidth = panelWidths::focus, harmonicsWidth = panelWidths::harmonics, mixWidth = panelWidths::mix;
    const auto k = (w - 1052) / 2;

    int focusX = 55, harmonicsX = 0, mixX = 0;
    if (w >= 1382)
    {
        // One group 1272 pixels wide, centred.
        focusX = k - 110;
        harmonicsX = focusX + focusWidth + 165;
        mixX = harmonicsX + harmonicsWidth + 135;
    }
    else if (w >= 1204)
    {
        // Outer panels 55 pixels from the edges, harmonics centred between them.
        harmonicsX = k + focusX + focusWidth;
        mixX = w - 253;
    }
    else
    {
        harmonicsX = focusX + focusWidth + 75;
        mixX = harmonicsX + harmonicsWidth + 45;
    }

    focusPanel.setBounds (focusX, bandTop, focusWidth, bandHeight);
    harmonicsPanel.setBounds (harmonicsX, bandTop, harmonicsWidth, bandHeight);
    mixPanel.setBounds (mixX, bandTop, mixWidth, bandHeight);

    eqEditor.setBounds (0, toolbarHeight, browserShown ? w - browserWidth : w, remaining);

    auto& bounds = pluginProcessor.getNonParams().editorBounds;
    if (bounds.get() != std::make_pair (w, h))
        bounds.set ({ w, h });
}

} // namespace brantel
