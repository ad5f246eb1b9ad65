/*
 * Turns edits into steps that hold both the values before and the values after, so undo and redo
 * are one `apply` run in opposite directions. Parameter gestures gather in an open step that
 * closes asynchronously once none is under way. Preset loads, hosted plug-in changes and the
 * two-sided comparison first close that step, then compare two captures of the settings through
 * `stepBetween`. New steps enter through `push`, which drops the redo steps and the oldest undo
 * steps over the limits. While a step is applied, the `applying` flag keeps the resulting
 * callbacks from being recorded as new edits.
 */
#include "EditHistory.h"

#include "PluginProcessor.h"
#include "foundation/state/StateSerializer.h"
#include "hosting/PluginManager.h"

#include <set>

namespace brantel
{
namespace
{
    bool sameHostedPlugin (const HostedPluginInPreset& x, const HostedPluginInPreset& y)
    {
        // A missing state and an empty one count as equal, so a plug-in without an instance yet
        // does not differ from the same plug-in asked for with no state.
        return x.fileOrIdentifier == y.fileOrIdentifier && x.state.value_or (juce::String {}) == y.state.value_or (juce::String {});
    }
} // namespace

EditHistory::EditHistory (PluginProcessor& p)
    : processor (p),
      presets (p.getPresetManager()),
      parameters (p.getParameters())
{
    processor.addListener (this);
    connections += presets.presetAboutToApplyBroadcaster.connect ([this] { presetAboutToApply(); });
    connections += presets.presetLoadedBroadcaster.connect ([this] { presetApplied(); });
}

EditHistory::~EditHistory()
{
    // The listener goes first: a gesture ending after the cancel could otherwise trigger another
    // update on an object being destroyed.
    detachFromProcessor();
    cancelPendingUpdate();
}

void EditHistory::detachFromProcessor()
{
    // The exchange lets only the first call remove the listener, so detaching early and then
    // destroying is harmless.
    if (attached.exchange (false))
        processor.removeListener (this);
}

bool EditHistory::isUsersGesture (int parameterIndex) const
{
    // A host may move a parameter from a thread of its own; on the message thread, the
    // gestures are ours while applying a step or a preset, the host's while it restores a state.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;
    // `beforePreset` holds a value from just before a preset is applied until it has loaded, so
    // gestures in between belong to the preset's step.
    if (applying || beforePreset.has_value() || processor.getState().isRestorePending())
        return false;

    // The state version counter is left out because a hosted plug-in change is recorded as such,
    // not as a parameter edit.
    auto* param = parameters[parameterIndex];
    return param != nullptr && param != processor.getParams().stateVersionNum;
}

void EditHistory::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (! isUsersGesture (parameterIndex))
        return;

    auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[parameterIndex]);
    if (param == nullptr)
        return;

    if (! openStep.has_value())
    {
        openStep.emplace();
        openStep->selectionBefore = presets.getSelection();
    }

    // A parameter that starts a second gesture before the step closes raises the count again but
    // keeps its first value: 0.2 moved to 0.5, then at once to 0.8, gives one step from 0.2 to
    // 0.8.
    ++openStep->gesturesUnderWay;
    auto& before = openStep->valuesBefore;
    if (std::none_of (before.begin(), before.end(), [param] (const auto& entry) { return entry.first == param; }))
        before.emplace_back (param, foundation::StateSerializer::parameterToJson (*param));
}

void EditHistory::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    // An end that arrives while a host's restore is pending still ends the user's gesture it
    // belongs to: the step it opened must not stay open for good.
    if (! openStep.has_value() || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // An end whose beginning was not recorded must not lower the count, or the step could close
    // while another control is still held.
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[parameterIndex]);
    const auto& before = openStep->valuesBefore;
    if (std::none_of (before.begin(), before.end(), [param] (const auto& entry) { return entry.first == param; }))
        return;

    openStep->gesturesUnderWay = juce::jmax (0, openStep->gesturesUnderWay - 1);

    // Controls that one click moves together end their gestures one after the other; they
    // make one step when this message callback is over.
    if (openStep->gesturesUnderWay == 0)
        triggerAsyncUpdate();
}

void EditHistory::handleAsyncUpdate()
{
    // The count is tested again because a new gesture may have joined the step since the update
    // was triggered; its own end triggers the next one.
    if (openStep.has_value() && openStep->gesturesUnderWay == 0)
        closeOpenStep();
}

// Closes the step even while a control is held, so that whatever follows is recorded after it and
// in order.
void EditHistory::closeUnfinishedGestures()
{
    cancelPendingUpdate();
    if (openStep.has_value())
        closeOpenStep();
}

void EditHistory::closeOpenStep()
{
    // The open step is emptied before `push` broadcasts, so a listener that calls back in finds no
    // half-closed step.
    auto open = std::move (*openStep);
    openStep.reset();

    Step step;
    // A parameter that ended where it began is left out of the step.
    for (auto& [param, before] : open.valuesBefore)
        if (auto after = foundation::StateSerializer::parameterToJson (*param); after != before)
            step.parameters.push_back ({ param, std::move (before), std::move (after) });

    step.selectionBefore = std::move (open.selectionBefore);
    step.selectionAfter = presets.getSelection();
    // `apply` always writes the side and the other settings, so a step that changes neither must
    // carry the current ones or undoing it would disturb the comparison.
    step.sideBefore = step.sideAfter = showing;
    step.otherBefore = step.otherAfter = otherSide;
    push (std::move (step));
}

void EditHistory::presetAboutToApply()
{
    // With no capture made here, `presetApplied` returns early too, so applying a step cannot
    // record a preset load.
    if (applying)
        return;
    closeUnfinishedGestures();
    beforePreset.emplace (captureSettings(), presets.getSelection());
}

void EditHistory::presetApplied()
{
    if (! beforePreset.has_value())
        return;

    auto [before, selectionBefore] = std::move (*beforePreset);
    beforePreset.reset();

    // The preset names its hosted plug-in; the instance itself may still be on its way.
    Settings after { presets.savePresetState(), {}, {} };
    if (const auto* preset = presets.getCurrentPreset())
        after.hosted = HostedPluginInPreset::from (preset->state);

    auto step = stepBetween (before, after);
    step.selectionBefore = std::move (selectionBefore);
    step.selectionAfter = presets.getSelection();
    push (std::move (step));
}

void EditHistory::recordHostedPluginChange (const std::function<void()>& change)
{
    closeUnfinishedGestures();
    const auto before = captureSettings();
    const auto selectionBefore = presets.getSelection();

    // The capture has to come before this call, while the old plug-in's state can still be read.
    change();

    // What was asked for: the instance itself is created in the background.
    auto after = before;
    // The parameters stay as copied from `before`, so the step can only hold the hosted plug-in's
    // change.
    after.hosted = { processor.getNonParams().fileOrIdentifier.get(), processor.getNonParams().filterState.get() };

    auto step = stepBetween (before, after);
    step.selectionBefore = selectionBefore;
    step.selectionAfter = presets.getSelection();
    push (std::move (step));
}

EditHistory::Settings EditHistory::captureSettings() const
{
    return { presets.savePresetState(), processor.currentHostedPlugin(), presets.getSelection() };
}

// Lists only what differs; a parameter missing from either capture is skipped. Call it before
// `apply`, since it takes the side and other settings current at that moment as both before and
// after, and the callers then overwrite what their step changes.
EditHistory::Step EditHistory::stepBetween (const Settings& before, const Settings& after) const
{
    Step step;
    for (auto* p : parameters)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr || param == processor.getParams().stateVersionNum)
            continue;

        const auto id = param->getParameterID().toStdString();
        const auto b = before.parameters.find (id);
        const auto a = after.parameters.find (id);
        if (b != before.parameters.end() && a != after.parameters.end() && *a != *b)
            step.parameters.push_back ({ param, *b, *a });
    }

    if (! sameHostedPlugin (before.hosted, after.hosted))
        step.hosted.emplace (before.hosted, after.hosted);

    step.sideBefore = step.sideAfter = showing;
    step.otherBefore = step.otherAfter = otherSide;
    return step;
}

void EditHistory::push (Step step)
{
    if (! step.changesAnything())
        return;

    redoSteps.clear();
    undoSteps.push_back (std::move (step));
    while (undoSteps.size() > maximumSteps)
        undoSteps.pop_front();
    // The newest step stays even when it alone exceeds the byte limit, so the last edit can still
    // be undone.
    while (undoSteps.size() > 1 && getStepBytes() > maximumBytes)
        undoSteps.pop_front();
    changeBroadcaster();
}

size_t EditHistory::getStepBytes() const
{
    // Parameters are a few hundred bytes a step; what counts is the hosted plug-in's state,
    // and the other side's settings, which several steps may share (counted once) and which
    // the comparison keeps anyway when they are the side showing now (not counted).
    constexpr size_t parametersBytes = 1024;
    // A step from one plug-in to another, each with a 40-byte identifier and a 1000-byte state,
    // counts 1024 + 1040 + 1040 = 3104 bytes, before any side settings.
    const auto hostedBytes = [] (const HostedPluginInPreset& hosted)
    { return hosted.fileOrIdentifier.getNumBytesAsUTF8() + (hosted.state.has_value() ? hosted.state->getNumBytesAsUTF8() : 0); };

    std::set<const Settings*> counted { otherSide.get() };
    size_t total = 0;
    const auto addSettings = [&] (const std::shared_ptr<const Settings>& settings)
    {
        if (settings != nullptr && counted.insert (settings.get()).second)
            total += parametersBytes + hostedBytes (settings->hosted);
    };

    for (const auto* steps : { &undoSteps, &redoSteps })
    {
        for (const auto& step : *steps)
        {
            total += parametersBytes;
            if (step.hosted.has_value())
                total += hostedBytes (step.hosted->first) + hostedBytes (step.hosted->second);
            addSettings (step.otherBefore);
            addSettings (step.otherAfter);
        }
    }
    return total;
}

void EditHistory::undo()
{
    // A gesture still open becomes the newest step and is the one undone.
    closeUnfinishedGestures();
    if (undoSteps.empty())
        return;

    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    apply (step, false);
    // Goes straight onto the other stack, because `push` would clear the redo steps.
    redoSteps.push_back (std::move (step));
    changeBroadcaster();
}

void EditHistory::redo()
{
    // If an open gesture changed something, closing it pushes a step and clears the redo steps, so
    // there is then nothing to redo.
    closeUnfinishedGestures();
    if (redoSteps.empty())
        return;

    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    apply (step, true);
    undoSteps.push_back (std::move (step));
    changeBroadcaster();
}

void EditHistory::apply (const Step& step, bool forward)
{
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);

    presets.applyWithSelection (
        [&]
        {
            for (const auto& change : step.parameters)
                foundation::StateSerializer::applyToParameter (*change.param, forward ? change.after : change.before);

            // Only a step that changed the hosted plug-in replaces it; the others leave the
            // running instance alone.
            if (step.hosted.has_value())
                replaceHostedPlugin (forward ? step.hosted->second : step.hosted->first);
        },
        forward ? step.selectionAfter : step.selectionBefore);

    showing = forward ? step.sideAfter : step.sideBefore;
    otherSide = forward ? step.otherAfter : step.otherBefore;
}

void EditHistory::replaceHostedPlugin (const HostedPluginInPreset& hosted)
{
    processor.replaceHostedPlugin (hosted.fileOrIdentifier, hosted.state.value_or (juce::String {}), PluginManager::Origin::user);
}

// With gain at 0.5 on side A, the first switch changes no values, shows B and keeps A's capture.
// Set gain to 0.8 on B and switch again: the step takes gain from 0.8 to 0.5, shows A and keeps
// B's 0.8 as the other side.
void EditHistory::switchSide()
{
    closeUnfinishedGestures();
    auto showingNow = std::make_shared<const Settings> (captureSettings());

    // The first time, the other side starts as a copy of this one.
    const auto target = otherSide != nullptr ? otherSide : showingNow;

    Step step = stepBetween (*showingNow, *target);
    step.selectionBefore = showingNow->selection;
    step.selectionAfter = target->selection;
    step.sideAfter = showing == Side::a ? Side::b : Side::a;
    step.otherAfter = showingNow;

    apply (step, true);
    push (std::move (step));
}

// Copying the side showing only replaces the stored other settings; copying the other side loads
// its settings into the one showing, which stays showing. Without another side yet, the source is
// the current settings and no value differs.
void EditHistory::copySide (Side from)
{
    closeUnfinishedGestures();
    auto showingNow = std::make_shared<const Settings> (captureSettings());
    const auto& source = from == showing || otherSide == nullptr ? *showingNow : *otherSide;

    Step step = stepBetween (*showingNow, source);
    step.selectionBefore = showingNow->selection;
    step.selectionAfter = source.selection;
    if (from == showing)
        step.otherAfter = showingNow;

    // Applied before `push`, so that the size count and the broadcast there already see the new
    // side settings.
    apply (step, true);
    push (std::move (step));
}

} // namespace brantel
