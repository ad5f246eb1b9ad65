#pragma once

#include "Parameters.h"

#include <map>
#include <memory>
#include <vector>

namespace brantel::foundation
{
/**
    Owns a group of parameters, kept in three ordered lists by kind, plus nested holders.

    The host order is the walk of doForAllParameters: this holder's float list, then its
    choice list, then its boolean list, then each nested holder in the same way. Hosts store
    automation by position, so that order must never change between builds.

    The holder owns its parameters until connectToProcessor hands them to the processor;
    typed handles stay valid either way.
*/
class ParamHolder
{
public:
    explicit ParamHolder (juce::String name = {});
    virtual ~ParamHolder() = default;

    ParamHolder (const ParamHolder&) = delete;
    ParamHolder& operator= (const ParamHolder&) = delete;

    const juce::String& getName() const noexcept { return name; }

    /** Creates a parameter of kind P, files it by kind and returns its handle. */
    template <typename P, typename... Args>
    P* add (Args&&... args)
    {
        auto owned = std::make_unique<P> (std::forward<Args> (args)...);
        auto* param = owned.get();
        file (param);
        ownedParams.push_back (std::move (owned));
        return param;
    }

    void addNested (ParamHolder& holder);

    /** Lookup by identifier, through nested holders; nullptr when unknown. */
    juce::RangedAudioParameter* getParameter (const juce::String& id) const;

    size_t count() const noexcept;

    template <typename Fn>
    void doForAllParameters (Fn&& fn) const
    {
        size_t index = 0;
        doForAllParametersImpl (fn, index);
    }

    /** Adds every parameter to the processor in host order; the processor then owns them. */
    void connectToProcessor (juce::AudioProcessor& processor);

    const std::vector<juce::AudioParameterFloat*>& getFloatParams() const noexcept { return floatParams; }
    const std::vector<juce::AudioParameterChoice*>& getChoiceParams() const noexcept { return choiceParams; }
    const std::vector<juce::AudioParameterBool*>& getBoolParams() const noexcept { return boolParams; }

private:
    void file (juce::RangedAudioParameter* param);
    void releaseOwnership();

    template <typename Fn>
    void doForAllParametersImpl (Fn& fn, size_t& index) const
    {
        for (auto* p : floatParams)
            fn (static_cast<juce::RangedAudioParameter&> (*p), index++);
        for (auto* p : choiceParams)
            fn (static_cast<juce::RangedAudioParameter&> (*p), index++);
        for (auto* p : boolParams)
            fn (static_cast<juce::RangedAudioParameter&> (*p), index++);
        for (auto* holder : nestedHolders)
            holder->doForAllParametersImpl (fn, index);
    }

    juce::String name;
    std::vector<juce::AudioParameterFloat*> floatParams;
    std::vector<juce::AudioParameterChoice*> choiceParams;
    std::vector<juce::AudioParameterBool*> boolParams;
    std::vector<ParamHolder*> nestedHolders;
    std::map<juce::String, juce::RangedAudioParameter*> lookup;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> ownedParams;
};

} // namespace brantel::foundation
