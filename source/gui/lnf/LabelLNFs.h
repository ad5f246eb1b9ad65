#pragma once

#include "GlobalLNF.h"

namespace brantel::lnf
{
/** Knob captions: one upper-case line. */
class KnobLabelLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

/** A caption whose words stack, one per line ("AUTOMATIC" over "GAIN"). */
class KnobLabel2LinesLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

/** The footbar's version text. */
class VersionLabelLNF : public GlobalLNF
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};

} // namespace brantel::lnf
