#include "Saturation.h"

namespace brantel
{
namespace
{
    using Waveshapers::Vec4;

    // Lanes 2 and 3 ride along as zeros: every curve maps 0 to 0, so they never produce NaNs.
    inline Vec4 loadFrame (float left, float right) noexcept
    {
        return Vec4 (_mm_setr_ps (left, right, 0.0f, 0.0f));
    }

    inline void storeFrame (Vec4 frame, float& left, float& right) noexcept
    {
        const __m128 reg = frame;
        left = _mm_cvtss_f32 (reg);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (reg, reg, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    // One frame per iteration, one drive step per frame shared by both channels.
    template <typename Curve>
    void shapeFrames (Saturation::DriveSmoother& drive, float* left, float* right, size_t numFrames, Curve&& curve) noexcept
    {
        for (size_t i = 0; i < numFrames; ++i)
        {
            const Vec4 g (drive.getNextValue());
            storeFrame (curve (loadFrame (left[i], right[i]), g), left[i], right[i]);
        }
    }
} // namespace

Saturation::Saturation (PluginParameterState& state)
    : params (state)
{
}

std::array<foundation::GainDBParameter*, Saturation::numSaturators> Saturation::amountParams() const noexcept
{
    return { params.warmthSaturator, params.crunchSaturator, params.gritSaturator };
}

void Saturation::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto amounts = amountParams();
    for (size_t i = 0; i < drives.size(); ++i)
    {
        drives[i].reset (spec.sampleRate, rampSeconds);
        drives[i].setCurrentAndTargetValue (amounts[i]->getGain());
    }
}

void Saturation::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! params.harmonicOnOff->get())
        return;

    const auto type = params.saturationType->getIndex();

    // Every target follows its amount, active or not, so an inactive saturator that was
    // turned meanwhile ramps to its new drive from where it stood once it is chosen.
    const auto amounts = amountParams();
    for (size_t i = 0; i < drives.size(); ++i)
        drives[i].setTargetValue (amounts[i]->getGain());

    auto& block = context.getOutputBlock();
    const auto numFrames = block.getNumSamples();
    if (numFrames == 0)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    switch (type)
    {
        case 1:
            shapeFrames (drives[warmth], left, right, numFrames, [] (Vec4 x, Vec4 g) { return xsimd::tanh (x * g); });
            break;
        case 2:
            shapeFrames (drives[crunch], left, right, numFrames, [] (Vec4 x, Vec4 g) { return xsimd::min (xsimd::max (x * g, Vec4 (-1.0f)), Vec4 (1.0f)); });
            break;
        case 3:
            shapeFrames (drives[grit], left, right, numFrames, [] (Vec4 x, Vec4 g) { return Waveshapers::SoftOneFold (x, g); });
            break;
        default:
            break;
    }
}

} // namespace brantel
