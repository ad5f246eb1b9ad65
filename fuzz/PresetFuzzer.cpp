#include "FuzzHome.h"
#include "foundation/presets/Preset.h"
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Feeds arbitrary bytes to the preset reader, as a damaged or hostile preset file would, and
// applies whatever it accepts.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = brantel::fuzz::useOwnHome();
    // Never torn down: libFuzzer ends the process with exit(), after which JUCE must not be shut down.
    [[maybe_unused]] static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new brantel::PluginProcessor();

    const auto preset = brantel::foundation::presets::Preset::fromBytes (data, size, "Cinderhold");
    if (! preset)
        return 0;

    // What was accepted must survive its own file format unchanged.
    const auto bytes = preset->toFileBytes();
    const auto again = brantel::foundation::presets::Preset::fromBytes (bytes.getData(), bytes.getSize(), "Cinderhold");
    if (! again || *again != *preset)
        std::abort();

    // This thread created the message manager, so the load applies at once.
    processor.getPresetManager().loadPreset (*preset);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
