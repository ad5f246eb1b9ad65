/*
 * Hands the base class pointers to its three member values.
 */
#include "PluginNonParameterState.h"

namespace brantel
{
PluginNonParameterState::PluginNonParameterState()
{
    addStateValues ({ &editorBounds, &filterState, &fileOrIdentifier });
}

} // namespace brantel
