#pragma once

#include "gui/eq/EQEditor.h"
#include "processor/PluginProcessor.h"

namespace brantel::test
{
/** The EQ editor on a processor's focus band, sample rate, spectra and saturators, as the plug-in's editor builds it. */
struct ProcessorEQEditor : eq::EQEditor
{
    explicit ProcessorEQEditor (PluginProcessor& p)
        : eq::EQEditor (p.getParams().focusBand(),
                        *p.getParams().power,
                        p.getState().getParameterListeners(),
                        [&p] { return p.getSampleRate(); },
                        p.getInputSpectrum(),
                        p.getOutputSpectrum(),
                        { *p.getParams().harmonicOnOff, *p.getParams().saturationType })
    {
    }
};

} // namespace brantel::test
