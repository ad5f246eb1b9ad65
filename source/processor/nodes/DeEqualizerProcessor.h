#pragma once

#include "EqNode.h"

namespace brantel
{
/** Undoes the focus band after the saturation stage and any hosted plug-in: same band, gain negated in dB. */
class DeEqualizerProcessor : public EqNode
{
public:
    explicit DeEqualizerProcessor (const PluginParameterState& state) : EqNode (state, true) {}

    const juce::String getName() const override { return "DeEqualizer"; }
};

} // namespace brantel
