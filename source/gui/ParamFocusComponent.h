#pragma once

#include "processor/PluginProcessor.h"

namespace brantel
{
// Placeholder until the bottom panels with their knobs and selectors are built.
class ParamFocusComponent : public juce::Component
{
public:
    explicit ParamFocusComponent (PluginState&) {}
};

} // namespace brantel
