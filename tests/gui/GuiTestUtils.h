#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::test
{
/** The first direct child of the given type, or nullptr. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;
    return nullptr;
}

/** The first component of the given type anywhere below parent, or nullptr. */
template <typename ComponentType>
ComponentType* findDescendant (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;
        if (auto* found = findDescendant<ComponentType> (*child))
            return found;
    }
    return nullptr;
}

/** The component as it draws itself, into a software image at scale 1. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

} // namespace brantel::test
