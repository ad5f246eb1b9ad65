#pragma once

#include "EqNode.h"

namespace brantel
{
/** Applies the focus band before the saturation stage. */
class EqualizerProcessor : public EqNode
{
public:
    explicit EqualizerProcessor (const PluginParameterState& state) : EqNode (state, false) {}

    const juce::String getName() const override { return "Equalizer"; }
};

} // namespace brantel
