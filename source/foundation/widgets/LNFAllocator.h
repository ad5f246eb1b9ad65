#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <typeindex>

namespace brantel::foundation
{
/**
    One shared instance of each look-and-feel type, for components that are many and alike
    (the dots of a plot, say) and need not own a look each. Reach it through SharedLNFAllocator;
    the looks live while any holder does, so a component that uses one must hold the allocator
    for at least as long as it shows with that look. Message thread only.
*/
class LNFAllocator
{
public:
    /** The shared instance of LookAndFeelType, made on first request. */
    template <typename LookAndFeelType>
    LookAndFeelType* getLookAndFeel()
    {
        static_assert (std::is_base_of_v<juce::LookAndFeel, LookAndFeelType>);
        auto& slot = looks[std::type_index (typeid (LookAndFeelType))];
        if (slot == nullptr)
            slot = std::make_unique<LookAndFeelType>();
        return static_cast<LookAndFeelType*> (slot.get());
    }

private:
    std::map<std::type_index, std::unique_ptr<juce::LookAndFeel>> looks;
};

using SharedLNFAllocator = juce::SharedResourcePointer<LNFAllocator>;

} // namespace brantel::foundation
