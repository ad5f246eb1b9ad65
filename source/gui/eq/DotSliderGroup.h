#pragma once

#include "DotSlider.h"

namespace brantel
{
/**
    Lies over several dots (which it does not own) and routes each mouse gesture to the dots
    that accept the modifier keys held, so one plain drag can move two dots along their own
    axes while a modified drag moves another. It catches the mouse only over a dot.
*/
class DotSliderGroup : public juce::Component
{
public:
    explicit DotSliderGroup (const foundation::HostContextProvider* hostContextProvider = nullptr);

    /** The dots, in routing order; they must share this group's parent. */
    void setSliders (std::vector<DotSlider*> newSliders);
    const std::vector<DotSlider*>& getSliders() const noexcept { return sliders; }

    /** The dot the mouse wheel turns wherever it is over the group, or none (the wheel then goes
        to the parent). Its value changes in small steps; the dots do not move with the mouse. */
    void setWheelSlider (DotSlider* slider) noexcept { wheelSlider = slider; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    void resized() override;

private:
    void showHostMenus();

    std::vector<DotSlider*> sliders;
    // The dots whose drag the current gesture started; only they see its drags and its release.
    std::vector<DotSlider*> dragging;
    DotSlider* wheelSlider = nullptr;
    const foundation::HostContextProvider* hostContextProvider;
    foundation::SharedLNFAllocator looks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DotSliderGroup)
};

} // namespace brantel
