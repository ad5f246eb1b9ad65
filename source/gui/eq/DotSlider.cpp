/*
 * Turns a slider into a single dot whose position is worked out from the value each time, not
 * stored. paint centres the dot on getThumbBounds and hitTest accepts a wider square around it, so
 * overriding that method moves both. A press goes either to the slider, to start a drag, or to the
 * host's menu for the parameter.
 */
#include "DotSlider.h"

namespace brantel
{
bool DotSlider::noModifierKeys (const juce::ModifierKeys& mods)
{
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}

// The stock layout keeps room for a thumb at the track's ends; with the full bounds, the range's
// end values lie on the component's edges.
juce::Slider::SliderLayout DotSlider::WholeLengthLNF::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();
    return layout;
}

DotSlider::DotSlider (foundation::FloatParameter& param, const foundation::HostContextProvider* provider)
    : parameter (param),
      hostContextProvider (provider),
      attachment (param, *this, nullptr)
{
    setLookAndFeel (looks->getLookAndFeel<WholeLengthLNF>());
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setInterceptsMouseClicks (false, false);
}

DotSlider::~DotSlider()
{
    // The looks member is destroyed before the slider base class, so the base must let go of its
    // look first.
    setLookAndFeel (nullptr);
}

juce::Rectangle<float> DotSlider::getThumbBounds() const
{
    // A free-standing dot sits where its value lies along the slider's own axis.
    const auto side = std::floor (0.025f * (float) getWidth());
    const auto position = getPositionOfValue (getValue());
    const auto centre = isVertical() ? juce::Point<float> ((float) getWidth() * 0.5f, position)
                                     : juce::Point<float> (position, (float) getHeight() * 0.5f);
    return juce::Rectangle<float> (side, side).withCentre (centre);
}

void DotSlider::paint (juce::Graphics& g)
{
    const auto thumb = getThumbBounds();
    const auto diameter = getDotDiameter (thumb.getWidth());
    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (thumb.getCentre()));
}

bool DotSlider::hitTest (int x, int y)
{
    // DotSliderGroup calls this directly, so a hidden dot has to refuse the hit here.
    if (! isVisible())
        return false;
    // At a width of 800 the thumb is 20 wide and grows by 20 on each side, to 60.
    return getThumbBounds().expanded (0.025f * (float) getWidth()).contains ((float) x, (float) y);
}

void DotSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        juce::Slider::mouseDown (e);
        return;
    }

    if (hostContextProvider == nullptr)
        return;

    if (auto hostMenu = hostContextProvider->getContextMenuForParameter (parameter))
    {
        auto menu = hostMenu->getEquivalentPopupMenu();
        menu.setLookAndFeel (looks->getLookAndFeel<lnf::MenuLNF>());
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition());
    }
}

} // namespace brantel
