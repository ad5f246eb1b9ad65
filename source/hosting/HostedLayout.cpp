#include "HostedLayout.h"

namespace brantel::hosting
{
juce::String negotiateLayout (juce::AudioProcessor& instance)
{
    if (instance.getBusCount (true) == 0)
        return "it has no audio input";
    if (instance.getBusCount (false) == 0)
        return "it has no audio output";

    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> mainLayouts[] = {
        { Set::stereo(), Set::stereo() },
        { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() },
        { Set::mono(), Set::mono() },
    };

    // A wider main layout matters more to the sound than an extra bus that only hears silence,
    // so each main layout is tried with the others off first, then with them as they are.
    for (const auto& [in, out] : mainLayouts)
    {
        for (const auto othersOff : { true, false })
        {
            auto layout = instance.getBusesLayout();
            layout.inputBuses.getReference (0) = in;
            layout.outputBuses.getReference (0) = out;

            if (othersOff)
            {
                for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
                    for (int i = 1; i < buses->size(); ++i)
                        buses->getReference (i) = Set::disabled();
            }

            if (instance.setBusesLayout (layout))
                return {};
        }
    }

    return "its main input and output are neither mono nor stereo";
}

} // namespace brantel::hosting
