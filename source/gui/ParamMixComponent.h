#pragma once

#include "processor/PluginProcessor.h"

namespace brantel
{
// Placeholder until the bottom panels with their knobs and selectors are built.
class ParamMixComponent : public juce::Component
{
public:
    explicit ParamMixComponent (PluginState&) {}
};

} // namespace brantel
