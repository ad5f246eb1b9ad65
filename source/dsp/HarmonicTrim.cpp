/*
 * Maps a saturator's kind and drive to a level in decibels, and separately applies a level as a
 * ramped gain. The two meet only through the caller, who passes the level to setTarget();
 * process() forwards it to the gain on each enabled block.
 */
#include "HarmonicTrim.h"

namespace brantel
{
float HarmonicTrim::trimDecibelsFor (SaturatorKind kind, float driveDB) noexcept
{
    struct Curve
    {
        float span, offset;
    };

    Curve curve {};
    switch (kind)
    {
        case SaturatorKind::warmth:
        case SaturatorKind::crunch: curve = { 26.0f, -20.0f }; break;
        case SaturatorKind::grit: curve = { 17.0f, -17.0f }; break;
        case SaturatorKind::none: return 0.0f;
    }

    const auto range = driveRangeOf (kind);
    const auto position = juce::jlimit (0.0f, 1.0f, (driveDB - range.minDB) / (range.maxDB - range.minDB));
    // Warmth runs from +6 dB at minimum drive through -7 dB halfway to -20 dB at maximum; drives
    // outside the range hold the end values.
    return curve.span * (1.0f - position) + curve.offset;
}

void HarmonicTrim::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.prepare (spec.sampleRate, static_cast<int> (spec.maximumBlockSize), rampSeconds);
}

void HarmonicTrim::reset() noexcept
{
    gain.reset();
}

void HarmonicTrim::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! enabled)
        return;

    gain.setGainDecibels (targetDB);
    gain.process (context);
}

} // namespace brantel
