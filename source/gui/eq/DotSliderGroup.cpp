/*
 * Takes the mouse in place of the dots and replays each event to them in their own coordinates.
 * mouseDown records in dragging the dots that accepted the press; mouseDrag and mouseUp work from
 * that list, while double clicks and the popup menu go through all the dots. The dots must outlive
 * the group's use of their pointers.
 */
#include "DotSliderGroup.h"

#include "gui/FineAdjustment.h"

namespace brantel
{
DotSliderGroup::DotSliderGroup (const foundation::HostContextProvider* provider)
    : hostContextProvider (provider)
{
}

void DotSliderGroup::setSliders (std::vector<DotSlider*> newSliders)
{
    sliders = std::move (newSliders);
    // A drag still under way must not keep pointers to dots that have been replaced.
    dragging.clear();
    resized();
}

void DotSliderGroup::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showHostMenus();
        return;
    }

    dragging.clear();
    for (auto* slider : sliders)
    {
        slider->toFront (false);
        if (slider->checkModifierKeys (e.mods))
        {
            dragging.push_back (slider);
            slider->mouseDown (e.getEventRelativeTo (slider));
        }
    }
    // Raising the dots put them above the group, which has to be on top again to catch the next
    // press.
    toFront (false);
}

void DotSliderGroup::mouseDrag (const juce::MouseEvent& e)
{
    // A dot whose modifier test fails in mid-drag stays in the list: it stops following the mouse
    // and resumes once the test passes again.
    for (auto* slider : dragging)
        if (slider->checkModifierKeys (e.mods))
            slider->mouseDrag (e.getEventRelativeTo (slider));
}

void DotSliderGroup::mouseUp (const juce::MouseEvent& e)
{
    // Every dot that started a drag ends it, so no gesture stays open with the host even when
    // the modifier keys changed on the way.
    for (auto* slider : std::exchange (dragging, {}))
        slider->mouseUp (e.getEventRelativeTo (slider));
}

void DotSliderGroup::mouseDoubleClick (const juce::MouseEvent& e)
{
    for (auto* slider : sliders)
        if (slider->checkModifierKeys (e.mods))
            slider->mouseDoubleClick (e.getEventRelativeTo (slider));
}

void DotSliderGroup::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A hidden dot has no value to show for the step, so the wheel goes on as if it were not here.
    const auto handled = wheelSlider != nullptr && wheelSlider->isVisible()
                         && FineAdjustment::applyWheel (*wheelSlider, e.getEventRelativeTo (wheelSlider), wheel);
    if (! handled)
        juce::Component::mouseWheelMove (e, wheel);
}

bool DotSliderGroup::hitTest (int x, int y)
{
    // Goes by way of the shared parent: with group and dot both at (10, 20), the point (5, 5)
    // becomes (15, 25), then (5, 5) again.
    const auto position = getBoundsInParent().getPosition() + juce::Point<int> { x, y };
    for (auto* slider : sliders)
    {
        const auto local = position - slider->getBoundsInParent().getPosition();
        if (slider->hitTest (local.x, local.y))
            return true;
    }
    return false;
}

void DotSliderGroup::resized()
{
    for (auto* slider : sliders)
        slider->setBounds (getBoundsInParent());
}

void DotSliderGroup::showHostMenus()
{
    if (hostContextProvider == nullptr)
        return;

    juce::PopupMenu menu;
    // Each dot adds its own submenu, whichever modifier keys it answers to; a dot for which the
    // host has no menu is left out.
    for (auto* slider : sliders)
    {
        const auto& param = slider->getParameter();
        if (auto hostMenu = hostContextProvider->getContextMenuForParameter (param))
            menu.addSubMenu (param.getName (1024), hostMenu->getEquivalentPopupMenu());
    }

    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (looks->getLookAndFeel<lnf::MenuLNF>());
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition());
}

} // namespace brantel
