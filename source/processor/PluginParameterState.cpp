/*
 * Builds the effect's parameters in the constructor and keeps the pointers that add returns,
 * through which the processor and driveOf reach them. The band's settings are needed first, as
 * eqParams is constructed from them before the body runs. stateVersionNum works as an edit
 * counter, which bumpStateVersion moves on through the host-notifying setter.
 */
#include "PluginParameterState.h"

namespace brantel
{
namespace
{
    foundation::equaliser::EQParameterSettings focusBandSettings()
    {
        foundation::equaliser::EQParameterSettings s;
        s.prefix = "dsp_band_0";
        s.typeLabels = { "Low-Shelf", "Bell", "High-Shelf" };
        s.defaultType = 1;
        s.defaultFreqHz = 1000.0f;
        s.defaultQ = 0.71f;
        s.freqRange = foundation::ParamText::createCentredRange (20.0f, 20000.0f, 2000.0f);
        s.qRange = foundation::ParamText::createCentredRange (0.1f, 18.0f, 0.7071068f);
        // Starting at 0 dB, the range lets the band boost but not cut.
        s.gainRangeDB = { 0.0f, 12.0f };
        s.defaultGainDB = 0.0f;
        return s;
    }
} // namespace

PluginParameterState::PluginParameterState()
    : eqParams (focusBandSettings())
{
    using namespace foundation;

    // Host positions depend on order: the band goes in first, and the switch has a holder of its
    // own so that it can follow.
    addNested (eqParams);
    power = powerHolder.add<BoolParameter> ("dsp_band_0eq_band_on_off", "Bypass", true);
    addNested (powerHolder);

    dryWet = add<PercentParameter> ("dry_wet", "Dry/Wet", 0.5f);
    stateVersionNum = add<FloatParameter> ("state_version_num", "State Version Number", juce::NormalisableRange<float> { 1.0f, 100.0f }, 1.0f);
    harmonicOnOff = add<BoolParameter> ("harmonic_onOff", "HarmonicsOn", false);
    saturationType = add<ChoiceParameter> ("saturation_type", "Saturation Type", juce::StringArray { "None", "Warmth", "Crunch", "Grit" }, 0);
    // Limits come from driveRangeOf, so they are kept in one place; each range has to contain the
    // 0 dB default used below.
    const auto driveRange = [] (SaturatorKind kind)
    {
        const auto range = driveRangeOf (kind);
        return juce::NormalisableRange<float> { range.minDB, range.maxDB };
    };
    warmthSaturator = add<GainDBParameter> ("warmth_saturator", "Warmth", driveRange (SaturatorKind::warmth), 0.0f);
    crunchSaturator = add<GainDBParameter> ("crunch_saturator", "Crunch", driveRange (SaturatorKind::crunch), 0.0f);
    gritSaturator = add<GainDBParameter> ("grit_saturator", "Grit", driveRange (SaturatorKind::grit), 0.0f);
    autoGainType = add<ChoiceParameter> ("auto_gain_type", "Sustain/Transient", juce::StringArray { "Sustain", "Transient" }, 0);
    autoGainOnOff = add<BoolParameter> ("auto_gain_onOff", "On", false);
    autoGainSmoothing = add<ChoiceParameter> ("auto_gain_smoothing", "Smoothing", juce::StringArray { "Fast", "Medium", "Low" }, 0);
    outputGain = add<GainDBParameter> ("output_gain", "Output Gain", juce::NormalisableRange<float> { -30.0f, 30.0f }, 0.0f);

    if (! juce::approximatelyEqual (stateVersionNum->get(), 1.0f))
        stateVersionNum->setPlainValueNotifyingHost (1.0f);
}

foundation::GainDBParameter* PluginParameterState::driveOf (SaturatorKind curve) const noexcept
{
    switch (curve)
    {
        case SaturatorKind::warmth: return warmthSaturator;
        case SaturatorKind::crunch: return crunchSaturator;
        case SaturatorKind::grit:
        // A caller has to rule out none beforehand, because it gets the grit drive here, not
        // nullptr.
        case SaturatorKind::none: break;
    }
    return gritSaturator;
}

// hostedPluginEdited calls this because an edit inside the hosted plug-in does not itself move a
// parameter declared here.
void PluginParameterState::bumpStateVersion()
{
    const auto current = stateVersionNum->get();
    auto next = current + 1.0f;
    // Keeps the value inside the parameter's range of 1 to 100: 99 goes on to 100, while 99.5
    // would reach 100.5 and so returns to 1.
    if (next > 100.0f)
        next = 1.0f;

    if (! juce::approximatelyEqual (next, current))
        stateVersionNum->setPlainValueNotifyingHost (next);
}

} // namespace brantel
