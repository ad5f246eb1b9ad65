/*
 * Files parameters by kind and by identifier, so the same objects serve the ordered lists, the
 * lookup and the count. Nested holders are borrowed pointers that lookup, count and release
 * recurse into, so they must outlive this holder's use of them. Ownership sits in a separate list,
 * and emptying it leaves the other pointers in place.
 */
#include "ParamHolder.h"

namespace brantel::foundation
{
ParamHolder::ParamHolder (juce::String holderName)
    : name (std::move (holderName))
{
}

void ParamHolder::file (juce::RangedAudioParameter* param)
{
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (param))
        floatParams.push_back (f);
    else if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (param))
        choiceParams.push_back (c);
    else if (auto* b = dynamic_cast<juce::AudioParameterBool*> (param))
        boolParams.push_back (b);
    else
        jassertfalse; // only the three kinds above exist

    jassert (lookup.count (param->getParameterID()) == 0);
    lookup[param->getParameterID()] = param;
}

void ParamHolder::addNested (ParamHolder& holder)
{
    nestedHolders.push_back (&holder);
}

juce::RangedAudioParameter* ParamHolder::getParameter (const juce::String& id) const
{
    if (auto it = lookup.find (id); it != lookup.end())
        return it->second;

    // Own entries win; nested holders are then tried in the order they were added.
    for (auto* holder : nestedHolders)
        if (auto* p = holder->getParameter (id))
            return p;

    return nullptr;
}

size_t ParamHolder::count() const noexcept
{
    auto n = floatParams.size() + choiceParams.size() + boolParams.size();
    for (auto* holder : nestedHolders)
        n += holder->count();
    return n;
}

void ParamHolder::connectToProcessor (juce::AudioProcessor& processor)
{
    doForAllParameters ([&processor] (juce::RangedAudioParameter& param, size_t) { processor.addParameter (&param); });
    // The processor now deletes these parameters, so the unique_ptrs must let go or both sides
    // would delete them.
    releaseOwnership();
}

void ParamHolder::releaseOwnership()
{
    for (auto& p : ownedParams)
        p.release();
    ownedParams.clear();

    for (auto* holder : nestedHolders)
        holder->releaseOwnership();
}

} // namespace brantel::foundation
