#pragma once

#include "processor/PluginProcessor.h"

namespace brantel::eq
{
// Placeholder until the EQ plot and the spectrum display are built.
class EQEditor : public juce::Component
{
public:
    explicit EQEditor (PluginProcessor&) {}
};

} // namespace brantel::eq
