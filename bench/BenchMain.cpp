#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Hosted plug-ins run in Probehost, which lives beside the plug-in or program that holds the
    // effect; this program is neither, so it names the one the build made.
    setenv ("CINDERHOLD_PROBEHOST", CINDERHOLD_PROBEHOST_PATH, 0);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
