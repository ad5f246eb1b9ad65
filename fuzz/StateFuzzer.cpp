#include "FuzzHome.h"
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the state restore, as a host handing back a damaged project would.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = brantel::fuzz::useOwnHome();
    // Never torn down: libFuzzer ends the process with exit(), after which JUCE must not be shut down.
    [[maybe_unused]] static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new brantel::PluginProcessor();

    // This thread created the message manager, so the restore runs at once.
    processor.setStateInformation (data, static_cast<int> (size));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
