#include "Saturation.h"

namespace brantel
{
namespace
{
    using Waveshapers::Vec4;

    // Left in lanes 0 and 2, right in lanes 1 and 3: two frames per register halve the number
    // of curve evaluations. A lone last frame rides with zeros, which every curve maps to 0.
    inline Vec4 loadFrames (const float* left, const float* right, size_t i) noexcept
    {
        return Vec4 (_mm_setr_ps (left[i], right[i], left[i + 1], right[i + 1]));
    }

    inline Vec4 loadFrame (const float* left, const float* right, size_t i) noexcept
    {
        return Vec4 (_mm_setr_ps (left[i], right[i], 0.0f, 0.0f));
    }

    inline float lane (__m128 reg, int index) noexcept
    {
        switch (index)
        {
            case 0: return _mm_cvtss_f32 (reg);
            case 1: return _mm_cvtss_f32 (_mm_shuffle_ps (reg, reg, _MM_SHUFFLE (1, 1, 1, 1)));
            case 2: return _mm_cvtss_f32 (_mm_shuffle_ps (reg, reg, _MM_SHUFFLE (2, 2, 2, 2)));
            default: return _mm_cvtss_f32 (_mm_shuffle_ps (reg, reg, _MM_SHUFFLE (3, 3, 3, 3)));
        }
    }

    // One drive step per frame, shared by both channels of that frame.
    template <typename Curve>
    void shapeFrames (Saturation::DriveSmoother& drive, float* left, float* right, size_t numFrames, Curve&& curve) noexcept
    {
        size_t i = 0;

        // A steady drive is one gain for the whole block: four frames of a channel per register
        // straight from memory, the same lanes through the same curve, so the same samples.
        if (! drive.isSmoothing())
        {
            const Vec4 gain (drive.getTargetValue());
            for (; i + 4 <= numFrames; i += 4)
            {
                curve (Vec4::load_unaligned (left + i), gain).store_unaligned (left + i);
                curve (Vec4::load_unaligned (right + i), gain).store_unaligned (right + i);
            }
        }

        for (; i + 1 < numFrames; i += 2)
        {
            const auto g0 = drive.getNextValue();
            const auto g1 = drive.getNextValue();
            const __m128 y = curve (loadFrames (left, right, i), Vec4 (_mm_setr_ps (g0, g0, g1, g1)));
            left[i] = lane (y, 0);
            right[i] = lane (y, 1);
            left[i + 1] = lane (y, 2);
            right[i + 1] = lane (y, 3);
        }

        if (i < numFrames)
        {
            const __m128 y = curve (loadFrame (left, right, i), Vec4 (drive.getNextValue()));
            left[i] = lane (y, 0);
            right[i] = lane (y, 1);
        }
    }
} // namespace

void Saturation::setDrive (SaturatorKind curve, float driveDB) noexcept
{
    if (curve == SaturatorKind::none)
        return;

    driveGains[curveIndex (curve)] = juce::Decibels::decibelsToGain (driveDB);
}

void Saturation::prepare (const juce::dsp::ProcessSpec& spec)
{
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

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    switch (kind)
    {
        case SaturatorKind::warmth:
            shapeFrames (drives[curveIndex (SaturatorKind::warmth)], left, right, numFrames, [] (Vec4 x, Vec4 g) { return xsimd::tanh (x * g); });
            break;
        case SaturatorKind::crunch:
            shapeFrames (drives[curveIndex (SaturatorKind::crunch)], left, right, numFrames, [] (Vec4 x, Vec4 g) { return xsimd::min (xsimd::max (x * g, Vec4 (-1.0f)), Vec4 (1.0f)); });
            break;
        case SaturatorKind::grit:
            shapeFrames (drives[curveIndex (SaturatorKind::grit)], left, right, numFrames, [] (Vec4 x, Vec4 g) { return Waveshapers::SoftOneFold (x, g); });
            break;
        case SaturatorKind::none:
            break;
    }
}

} // namespace brantel
