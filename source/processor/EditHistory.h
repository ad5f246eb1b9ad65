#pragma once

#include "foundation/presets/PresetLibrary.h"
#include "presets/HostedPluginInPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>

namespace brantel
{
class PluginProcessor;

/**
    The user's edits of one instance: undo and redo, and the two settings A and B to compare.

    A step is what one user action changed: the parameters one gesture moved (a drag, a click,
    a double-click, several controls moved by one click together), a loaded preset, the hosted
    plug-in put in or taken out, a switch or copy between A and B. Values that change without a
    gesture (automation) and whatever the host restores are not the user's edits here and are
    left out. Undoing sets back only what the step changed, so it keeps automation's values of
    everything else, and the preset bar shows again what it showed before the step.

    Lives with the processor, so it outlasts the editor; it is never saved with the state.
    Message thread only.
*/
class EditHistory : private juce::AudioProcessorListener,
                    private juce::AsyncUpdater
{
public:
    static constexpr size_t maximumSteps = 100;

    /**
        What the steps may hold in all, mostly hosted plug-ins' states (which can be megabytes
        each): the oldest undo steps go first past it. The two sides of the comparison are kept
        whatever they hold.
    */
    static constexpr size_t maximumBytes = 16 * 1024 * 1024;

    enum class Side
    {
        a,
        b,
    };

    /** Everything one side of the comparison holds. */
    struct Settings
    {
        nlohmann::json parameters; // each parameter's plain value, as a preset holds them
        HostedPluginInPreset hosted;
        foundation::presets::PresetLibrary::Selection selection; // what the preset bar showed with them
    };

    explicit EditHistory (PluginProcessor& processor);
    ~EditHistory() override;

    bool canUndo() const noexcept { return ! undoSteps.empty() || openStepHasChanges(); }
    bool canRedo() const noexcept { return ! redoSteps.empty() && ! openStepHasChanges(); }
    size_t getNumUndoSteps() const noexcept { return undoSteps.size(); }

    /** About what the undo and redo steps hold, in bytes. */
    size_t getStepBytes() const;

    /**
        Ends a step whose gestures never ended (an editor closed in the middle of a drag): what
        they changed so far becomes a step of its own. The editor calls it as it goes; every new
        step, undo and redo do it first too.
    */
    void closeUnfinishedGestures();

    void undo();
    void redo();

    /** Records the hosted plug-in's change that the function makes at the user's request as one step. */
    void recordHostedPluginChange (const std::function<void()>& change);

    Side getShowingSide() const noexcept { return showing; }

    /** Shows the other side's settings, keeping the ones showing for that side. One step. */
    void switchSide();

    /** Copies one side over the other; when the other is showing, it takes the settings at once. One step. */
    void copySide (Side from);

    /**
        For the processor's teardown, on whatever thread it runs: stops hearing of its
        parameters, so that this may go after it.
    */
    void detachFromProcessor();

    /** After the steps, the showing side or the history changed. */
    foundation::Broadcaster<> changeBroadcaster;

private:
    struct ParameterChange
    {
        juce::RangedAudioParameter* param = nullptr;
        nlohmann::json before, after;
    };

    struct Step
    {
        std::vector<ParameterChange> parameters;
        std::optional<std::pair<HostedPluginInPreset, HostedPluginInPreset>> hosted;
        foundation::presets::PresetLibrary::Selection selectionBefore, selectionAfter;
        Side sideBefore = Side::a, sideAfter = Side::a;
        std::shared_ptr<const Settings> otherBefore, otherAfter;

        bool changesAnything() const { return ! parameters.empty() || hosted.has_value() || sideBefore != sideAfter || otherBefore != otherAfter; }
    };

    // A gesture is under way, or a group of them that ended in the same message callback.
    struct OpenStep
    {
        int gesturesUnderWay = 0;
        foundation::presets::PresetLibrary::Selection selectionBefore;
        std::vector<std::pair<juce::RangedAudioParameter*, nlohmann::json>> valuesBefore;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void handleAsyncUpdate() override;

    bool isUsersGesture (int parameterIndex) const;
    bool openStepHasChanges() const noexcept { return openStep.has_value(); }
    void closeOpenStep();
    void presetAboutToApply();
    void presetApplied();

    Settings captureSettings() const;
    Step stepBetween (const Settings& before, const Settings& after) const;
    void push (Step step);
    void apply (const Step& step, bool forward);
    void replaceHostedPlugin (const HostedPluginInPreset& hosted);

    PluginProcessor& processor;
    foundation::presets::PresetLibrary& presets;
    juce::Array<juce::AudioProcessorParameter*> parameters;

    std::deque<Step> undoSteps, redoSteps;
    std::optional<OpenStep> openStep;
    std::optional<std::pair<Settings, foundation::presets::PresetLibrary::Selection>> beforePreset;
    bool applying = false;
    std::atomic<bool> attached { true };

    Side showing = Side::a;
    std::shared_ptr<const Settings> otherSide; // none until the other side is first shown or copied to

    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};

} // namespace brantel
