#include "Saturation.h"

namespace brantel
{
void Saturation::setDrive (SaturatorKind curve, float driveDB) noexcept
{
    if (curve == SaturatorKind::none)
        return;

    driveGains[curveIndex (curve)] = juce::Decibels::decibelsToGain (driveDB);
}

void Saturation::prepare (const juce::dsp::ProcessSpec& spec)
{
    kernels = &simd::activeKernels();
    rampedGains.assign (juce::jmax (static_cast<size_t> (spec.maximumBlockSize), size_t { 1 }), 0.0f);
    for (size_t i = 0; i < drives.size(); ++i)
    {
        drives[i].reset (spec.sampleRate, rampSeconds);
        drives[i].setCurrentAndTargetValue (driveGains[i]);
    }
}

void Saturation::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! enabled)
        return;

    // Every target follows its drive, active or not, so an inactive saturator that was
    // turned meanwhile ramps to its new drive from where it stood once it is chosen. Off
    // touches nothing: the drives resume from where they stood when it comes back on.
    for (size_t i = 0; i < drives.size(); ++i)
        drives[i].setTargetValue (driveGains[i]);

    auto& block = context.getOutputBlock();
    const auto numFrames = block.getNumSamples();
    if (numFrames == 0)
        return;

    if (kind == SaturatorKind::none)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    auto& drive = drives[curveIndex (kind)];

    // A steady drive is one gain for the whole block. A ramping one steps once per frame, the
    // same step for both channels, so its gains are laid out once and read by both.
    if (! drive.isSmoothing())
    {
        kernels->shapeConstant (kind, drive.getTargetValue(), left, numFrames);
        kernels->shapeConstant (kind, drive.getTargetValue(), right, numFrames);
        return;
    }

    for (size_t start = 0; start < numFrames; start += rampedGains.size())
    {
        const auto n = juce::jmin (rampedGains.size(), numFrames - start);
        drive.fill (rampedGains.data(), static_cast<int> (n));
        kernels->shapeRamped (kind, rampedGains.data(), left + start, n);
        kernels->shapeRamped (kind, rampedGains.data(), right + start, n);
    }
}

} // namespace brantel
