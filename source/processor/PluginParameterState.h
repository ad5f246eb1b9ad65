#pragma once

#include "dsp/SaturatorKind.h"
#include "foundation/state/StandardEQParameters.h"

namespace brantel
{
/** Every automatable parameter of the effect. Host positions are fixed: see the table in the test. */
struct PluginParameterState : foundation::ParamHolder
{
    PluginParameterState();

    /** Advances state_version_num by one, 100 wrapping to 1, so the host records an edit. */
    void bumpStateVersion();

    foundation::equaliser::StandardEQParameters<1> eqParams;
    foundation::equaliser::EQBandParams& focusBand() noexcept { return eqParams.bands[0]; }
    const foundation::equaliser::EQBandParams& focusBand() const noexcept { return eqParams.bands[0]; }

    /**
        The effect's master switch (1 = processing). Hosts know it as the focus band's on/off,
        "dsp_band_0eq_band_on_off", last in their order, after the band's own four.
    */
    foundation::BoolParameter* power = nullptr;

    foundation::PercentParameter* dryWet = nullptr;
    foundation::FloatParameter* stateVersionNum = nullptr;
    foundation::BoolParameter* harmonicOnOff = nullptr;
    foundation::ChoiceParameter* saturationType = nullptr;
    foundation::GainDBParameter* warmthSaturator = nullptr;
    foundation::GainDBParameter* crunchSaturator = nullptr;
    foundation::GainDBParameter* gritSaturator = nullptr;
    foundation::ChoiceParameter* autoGainType = nullptr;
    foundation::BoolParameter* autoGainOnOff = nullptr;
    foundation::ChoiceParameter* autoGainSmoothing = nullptr;
    foundation::GainDBParameter* outputGain = nullptr;

    /** The drive of one of the three curves (never none). */
    foundation::GainDBParameter* driveOf (SaturatorKind curve) const noexcept;

private:
    foundation::ParamHolder powerHolder;
};

} // namespace brantel
