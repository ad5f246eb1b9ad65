#include "HarmonicTrim.h"

namespace brantel
{
HarmonicTrim::HarmonicTrim (PluginParameterState& state)
    : params (state)
{
}

void HarmonicTrim::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.prepare (spec);
    gain.setRampDurationSeconds (rampSeconds);
}

void HarmonicTrim::reset() noexcept
{
    gain.reset();
}

float HarmonicTrim::getTrimDecibels() const noexcept
{
    struct Curve
    {
        juce::AudioParameterFloat* amount;
        float span, offset;
    };

    Curve curve {};
    switch (params.saturationType->getIndex())
    {
        case 1: curve = { params.warmthSaturator, 26.0f, -20.0f }; break;
        case 2: curve = { params.crunchSaturator, 26.0f, -20.0f }; break;
        case 3: curve = { params.gritSaturator, 17.0f, -17.0f }; break;
        default: return 0.0f;
    }

    const auto range = curve.amount->getNormalisableRange();
    const auto position = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (curve.amount->get()));
    const auto headroom = juce::jlimit (0.0f, 1.0f, 1.0f - position);
    return curve.span * headroom + curve.offset;
}

void HarmonicTrim::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! params.autoGainOnOff->get() || ! params.harmonicOnOff->get())
        return;

    gain.setGainDecibels (getTrimDecibels());
    gain.process (context);
}

} // namespace brantel
