#pragma once

#include "EqualizerPlot.h"
#include "ParameterListeners.h"
#include "StandardEQParameters.h"

namespace brantel::foundation::equaliser
{
/**
    An EqualizerPlot that follows one band's five parameters. It reads them when built and
    again whenever the message-thread parameter listeners announce a change, so the curve
    moves with automation, presets and the user's own edits alike.
*/
class EqualizerPlotWithParameters : public EqualizerPlot
{
public:
    /** The plot's filter type for a value of the band's type choice. */
    using FilterTypeMapping = std::function<FilterType (int typeIndex)>;

    EqualizerPlotWithParameters (ParameterListeners& listeners,
                                 EQBandParams& bandParams,
                                 FilterTypeMapping filterTypeMapping,
                                 SpectrumPlotParams plotParams);

protected:
    ParameterListeners& listeners;
    EQBandParams& bandParams;
    ScopedConnectionList connections;

private:
    void readParameters();

    const FilterTypeMapping filterTypeFor;
};

} // namespace brantel::foundation::equaliser
