#pragma once

#include "processor/PluginProcessor.h"

namespace brantel
{
// Placeholder until the bottom panels with their knobs and selectors are built.
class ParamHarmonicsComponent : public juce::Component
{
public:
    explicit ParamHarmonicsComponent (PluginState&) {}
};

} // namespace brantel
