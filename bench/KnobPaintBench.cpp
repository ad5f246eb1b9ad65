#include "gui/lnf/LookAndFeels.h"

#include <benchmark/benchmark.h>

namespace brantel
{
namespace
{
    /**
        One knob at its panel size (84 x 100) painted into a software image, the renderer the
        editor uses on Linux; the value moves every paint so nothing can be reused from the last.
        The figure is milliseconds per paint; CPU time is the one to read on a busy machine.
    */
    template <typename Look>
    void paintKnob (benchmark::State& state)
    {
        Look look;
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setLookAndFeel (&look);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 21);
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, 84, 100);

        juce::Image image (juce::Image::ARGB, 84, 100, true, juce::SoftwareImageType());
        int frame = 0;
        for (auto _ : state)
        {
            slider.setValue (0.25 + 0.5 * (frame++ % 64) / 64.0, juce::dontSendNotification);
            juce::Graphics g (image);
            slider.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (42, 18));
        }
        slider.setLookAndFeel (nullptr);
    }
} // namespace

static void PlainKnobPaint (benchmark::State& state) { paintKnob<lnf::KnobLNF> (state); }
static void SaturatorKnobPaint (benchmark::State& state) { paintKnob<lnf::KnobGradWarmthLNF> (state); }
BENCHMARK (PlainKnobPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (SaturatorKnobPaint)->Unit (benchmark::kMillisecond);

} // namespace brantel
