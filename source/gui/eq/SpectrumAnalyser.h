#pragma once

#include "dsp/SaturatorKind.h"
#include "dsp/SpectrumAnalyserTask.h"
#include "foundation/threads/MessageThreadTimer.h"
#include "foundation/state/Parameters.h"
#include "foundation/widgets/SpectrumPlotBase.h"
#include "gui/eq/SpectrumLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace brantel
{
/**
    Draws the plug-in's input and output spectra as filled shapes on a spectrum plot's axes,
    over the display's background and behind the plot, and lets every click through to it. The
    output's fill takes the colours of the chosen saturator, so the display also hints at the
    active colour.

    The spectra come from two background tasks, which run only while this component is
    visible; a 31 ms timer rebuilds the shapes from their latest frames, and repaints only
    when the levels moved by a visible amount (silence, or a display holding still, paints
    nothing), and then only around the edges that moved. The picture is kept in a
    SpectrumLayer, so a repaint copies pixels composed once rather than filling the shapes
    again; the component is opaque, so nothing behind it is painted either.
*/
class SpectrumAnalyser : public juce::Component
{
public:
    using Task = SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask;

    static constexpr int timerIntervalMs = 31;

    struct DrawOptions
    {
        bool drawFill = true;
        juce::Colour colour1;
        juce::Colour colour2;
        bool gradient = false;
    };

    /** What the output's fill follows: whether the saturators are on, and which one is chosen. */
    struct Saturators
    {
        const foundation::BoolParameter& harmonicOnOff;
        const foundation::ChoiceParameter& saturationType;
    };

    /** The fill of what lies under the spectra, over the component's bounds. */
    using BackgroundFill = std::function<juce::FillType()>;

    /** Either task may be missing; its spectrum is then not drawn. */
    SpectrumAnalyser (const foundation::SpectrumPlotBase& plot,
                      Task* inputTask,
                      Task* outputTask,
                      Saturators saturators,
                      BackgroundFill background);
    ~SpectrumAnalyser() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    /** Rebuilds both shapes from the tasks' latest display levels (the timer's work). */
    void timerCallback();

    /** Rebuilds one shape from its task, under the task's lock, unless its levels are those last drawn. */
    void updatePlotPath (juce::Path& path, Task& task);

    const juce::Path& getInputPath() const noexcept { return inputPath; }
    const juce::Path& getOutputPath() const noexcept { return outputPath; }
    /** The topmost y of the input shape, of the output shape, and their mean, each within 0 ... height. */
    float getInputTopY() const noexcept { return inputTopY; }
    float getOutputTopY() const noexcept { return outputTopY; }
    float getMeanTopY() const noexcept { return meanTopY; }

    /** The fill paint gives a shape drawn with these options, for the current saturator settings. */
    juce::FillType getFill (const juce::Path& path, const DrawOptions& options) const;

    /** What the display shows now: both shapes with their fills. */
    SpectrumLayer::Scene getScene() const;

    /** The colours across the output's radial fill for a curve (none for none), centre first. */
    static std::vector<std::pair<double, juce::Colour>> outputFillColours (SaturatorKind kind);

private:
    /** True when the levels are those last drawn, within a fraction of a pixel; otherwise takes them as drawn. */
    bool levelsUnchanged (const std::vector<float>& levels, int binCount, std::vector<float>& drawn) const;

    static constexpr float unchangedWithinPixels = 0.25f;

    /** Where the fills' gradients are anchored: the shapes' tops. They are held while the tops
        move less than a few pixels, so that a frame repaints only around the edges that moved
        rather than every filled pixel; a larger move repaints everything. */
    struct FillAnchors
    {
        float inputTop = 0.0f, outputTop = 0.0f, outputTopY = 0.0f, meanTopY = 0.0f;
    };
    static constexpr float fillAnchorHoldPixels = 6.0f;
    FillAnchors fillAnchors;
    bool fillAnchorsSet = false;
    /** True when the anchors moved, which changes the colour of every filled pixel. */
    bool updateFillAnchors();

    /** Per strip of columns, the highest and lowest the shape's edge reaches there: a frame
        repaints, strip by strip, from the highest either its edge or the last one reached to
        the lowest. */
    static constexpr int stripWidth = 4;
    using Span = std::pair<float, float>;
    static constexpr Span noSpan { std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() };
    std::vector<Span> inputSpans, outputSpans, previousSpans;
    std::vector<float> inputDrawnLevels, outputDrawnLevels;
    std::vector<juce::Point<float>> columnPoints;
    int drawnSaturator = -2;
    /** Each bin's x on the plot (NaN outside its range), for the width and the task's bin
        spacing they were worked out for. */
    struct BinPositions
    {
        std::vector<float> x;
        int width = -1;
        float spacing = -1.0f;
    };
    BinPositions inputBinPositions, outputBinPositions;

    const DrawOptions inputOptions;
    const DrawOptions outputOptions;
    const float minFrequencyHz;
    const float maxFrequencyHz;

    juce::Path inputPath, outputPath;
    const foundation::SpectrumPlotBase& plot;
    Task* const inputTask;
    Task* const outputTask;
    const bool showInput = true;
    const bool showOutput = true;

    float inputTopY = 0.0f, outputTopY = 0.0f, meanTopY = 0.0f;
    const Saturators saturators;
    const BackgroundFill backgroundFill;
    SpectrumLayer layer;

    // Last: stopped before anything its callback reads goes.
    foundation::MessageThreadTimer ticker { [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};

} // namespace brantel
