#pragma once

#include "dsp/EqNode.h"

namespace brantel
{
/** Applies the focus band before the saturation stage. */
class EqualizerProcessor : public EqNode
{
public:
    explicit EqualizerProcessor (PluginParameterState& state) : EqNode (state, false) {}

    const juce::String getName() const override { return "Equalizer"; }
};

} // namespace brantel
