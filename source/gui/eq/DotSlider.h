#pragma once

#include "foundation/widgets/HostContextProvider.h"
#include "foundation/widgets/LNFAllocator.h"
#include "foundation/state/Parameters.h"
#include "gui/lnf/LookAndFeels.h"

namespace brantel
{
/**
    An invisible slider bound to one float parameter that draws itself as a single dot.

    The dot takes no clicks itself: a DotSliderGroup routes each gesture to the dots whose
    checkModifierKeys accepts the modifier keys held. Changes reach the parameter through
    the framework's slider attachment, as ordinary gestures.
*/
class DotSlider : public juce::Slider
{
public:
    /** Accepts a gesture only with none of Shift, Control, Alt (Option) and Command held. */
    static bool noModifierKeys (const juce::ModifierKeys& mods);

    /** The host context provider is optional; without one a popup-menu click does nothing. */
    explicit DotSlider (foundation::FloatParameter& parameter,
                        const foundation::HostContextProvider* hostContextProvider = nullptr);
    ~DotSlider() override;

    std::function<bool (const juce::ModifierKeys&)> checkModifierKeys = &noModifierKeys;

    /** Where the dot sits and how large it may be drawn, in this component's coordinates. */
    virtual juce::Rectangle<float> getThumbBounds() const;

    /** The drawn diameter for thumb bounds of this width. */
    static float getDotDiameter (float thumbWidth) noexcept { return juce::jlimit (6.0f, 20.0f, thumbWidth); }

    foundation::FloatParameter& getParameter() const noexcept { return parameter; }
    const foundation::HostContextProvider* getHostContextProvider() const noexcept { return hostContextProvider; }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    /** The slider's track is the whole component, so a drag maps the mouse onto the plot's full length. */
    struct WholeLengthLNF : juce::LookAndFeel_V4
    {
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

    foundation::FloatParameter& parameter;
    const foundation::HostContextProvider* hostContextProvider;

    // The dots' looks are shared: one for the slider's layout, one for the host's menus.
    foundation::SharedLNFAllocator looks;
    juce::SliderParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DotSlider)
};

} // namespace brantel
