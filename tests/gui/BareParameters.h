#pragma once

#include "TestUtils.h"
#include "foundation/state/ParameterListeners.h"
#include "processor/PluginParameterState.h"

namespace brantel::test
{
/** The effect's parameters and their message-thread listeners, without a processor: all one panel needs. */
struct BareParameters
{
    PluginParameterState params;
    foundation::ParameterListeners listeners { params };

    /** A value set by the host, then the listeners' next poll. */
    void hostSets (juce::RangedAudioParameter& param, float plainValue)
    {
        setParam (param, plainValue);
        listeners.updateBroadcastersFromMessageThread();
    }
};

/** A click as the user makes it: the button's own click path, run on the message thread. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (5);
}

} // namespace brantel::test
