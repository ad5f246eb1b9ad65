#pragma once

#include "StateValue.h"

#include <algorithm>
#include <vector>

namespace brantel::foundation
{
/** The values saved with the plug-in that hosts do not automate, in registration order. */
class NonParamState
{
public:
    NonParamState() = default;
    virtual ~NonParamState() = default;

    NonParamState (const NonParamState&) = delete;
    NonParamState& operator= (const NonParamState&) = delete;

    /** Registers values; the state block lists them in this order. */
    void addStateValues (std::initializer_list<StateValueBase*> values)
    {
        for (auto* v : values)
            stateValues.push_back (v);
    }

    /** Unregisters values whose owner goes away before this state does. */
    void removeStateValues (std::initializer_list<StateValueBase*> values)
    {
        for (auto* v : values)
            stateValues.erase (std::remove (stateValues.begin(), stateValues.end(), v), stateValues.end());
    }

    StateValueBase* getValue (const juce::String& name) const
    {
        for (auto* v : stateValues)
            if (v->getName() == name)
                return v;
        return nullptr;
    }

    const std::vector<StateValueBase*>& getValues() const noexcept { return stateValues; }

private:
    std::vector<StateValueBase*> stateValues;
};

} // namespace brantel::foundation
