#include "BenchUtils.h"
#include "gui/PluginEditor.h"

// A full repaint of the editor at its default size into a software image, the renderer JUCE
// uses on Linux; the time per iteration is the time per repaint. With the spectra animating at
// 32 frames a second, a repaint has to stay well under 8 ms to leave most of a core free.
namespace brantel::bench
{
namespace
{
    void fullRepaint (benchmark::State& state, bool heavy)
    {
        PluginProcessor processor;
        if (heavy)
            setHeavySettings (processor.getParams());
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (1500, 780);
        // Let the parameter listeners and the controller's first timer bring the controls up to date.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (750, 390));
        }
    }
} // namespace

BENCHMARK_CAPTURE (fullRepaint, defaults, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (fullRepaint, heavy, true)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace brantel::bench
