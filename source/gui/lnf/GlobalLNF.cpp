/*
 * Sets the colours, fonts and basic painting that the editor's other look-and-feel classes
 * inherit, and that JUCE's own widgets use when this one is active. The constructor passes a
 * colour scheme to LookAndFeel_V4 and then replaces single colour IDs; the paint methods later
 * read some of them back with findColour and take others straight from the colours namespace.
 * Fonts come from the shared holder, and callers resize copies of them. MenuLNF changes just the
 * menus' background, ticks and button font, and leaves the rest to the base classes.
 */
#include "GlobalLNF.h"

#include "Drawing.h"
#include "hosting/PluginLoaderComponent.h"

namespace brantel::lnf
{
namespace
{
    juce::LookAndFeel_V4::ColourScheme makeColourScheme()
    {
        using namespace colours;
        const auto white = juce::Colours::white;
        // The scheme takes its nine colours by position, so swapping two entries compiles and
        // silently recolours the widgets. Alpha 0x33 is 51 of 255, a 20 percent white.
        return { bgDark,                               // window background
                 bgDark,                               // widget background
                 bgDark,                               // menu background
                 bgMed,                                // outline
                 labelText,                            // default text
                 labelText,                            // default fill
                 white,                                // highlighted text
                 white.withAlpha ((juce::uint8) 0x33), // highlighted fill
                 labelText };                          // menu text
    }
} // namespace

using namespace drawing;

//==============================================================================
GlobalLNF::GlobalLNF() : juce::LookAndFeel_V4 (makeColourScheme())
{
    // Members are constructed after the base class, so fonts can be used from here on but not
    // while the scheme is being made.
    setDefaultSansSerifTypeface (fonts->regular.getTypefacePtr());

    // These replace what the base constructor derived from the scheme, so they have to follow it.
    // A later setColourScheme would write the scheme's values over the framework's IDs again.
    setColour (juce::ListBox::backgroundColourId, colours::bgMed);
    setColour (juce::ListBox::textColourId, colours::labelText);
    setColour (juce::ScrollBar::thumbColourId, colours::knobValueBox);
    setColour (juce::AlertWindow::backgroundColourId, colours::bgMed);
    setColour (juce::ProgressBar::backgroundColourId, colours::bgDark);
    setColour (juce::ProgressBar::foregroundColourId, colours::brPurple);
    setColour (juce::Label::textColourId, colours::labelText);

    // The framework has no defaults for the loader's own IDs. Registering them here lets
    // findColour resolve them for a component under this look-and-feel or one derived from it.
    setColour (PluginLoaderComponent::backgroundColourId, colours::bgLight);
    setColour (PluginLoaderComponent::listBackgroundColourId, colours::bgMed);
    setColour (PluginLoaderComponent::highlightColourId, colours::bgHighlight);
    setColour (PluginLoaderComponent::shadowColourId, colours::bgShadow);
    setColour (PluginLoaderComponent::hostedTextColourId, colours::titleLight);
}

// Whatever face a font asks for by name, the editor speaks in Syne Regular. A font made from
// a typeface object of its own never comes here.
juce::Typeface::Ptr GlobalLNF::getTypefaceForFont (const juce::Font&)
{
    // The requested style is ignored along with the name, so asking for bold by name still gives
    // Regular. The other faces have to be taken from fonts.
    return fonts->regular.getTypefacePtr();
}

void GlobalLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    drawPill (g, button.getLocalBounds().toFloat());
}

void GlobalLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    // A TextButton calls drawButtonBackground first and this second, so the pill here covers what
    // the background drew. A subclass that wants another background must therefore override this
    // method too.
    drawPill (g, button.getLocalBounds().toFloat());
    g.setColour (buttonTextColour (button, isHighlighted, isDown));
    g.setFont (fonts->regular);
    g.drawFittedText (button.getButtonText().toUpperCase(), button.getLocalBounds(), juce::Justification::centred, 1);
}

// withHeight returns a resized copy, which leaves the shared faces at their default height.
// getAlertWindowFont does not resize, so it stays at that height.
juce::Font GlobalLNF::getAlertWindowTitleFont() { return fonts->bold.withHeight (18.0f); }
juce::Font GlobalLNF::getAlertWindowMessageFont() { return fonts->regular.withHeight (16.0f); }
juce::Font GlobalLNF::getAlertWindowFont() { return fonts->regular; }
juce::Font GlobalLNF::getPopupMenuFont() { return fonts->regular.withHeight (17.0f); }

void GlobalLNF::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                 double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    const auto corner = (float) height * 0.5f;

    g.setColour (background);
    g.fillRoundedRectangle (bounds, corner);

    // Both ends count as known progress. Anything outside 0 to 1, NaN included, fails this test
    // and gets the moving stripes.
    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path shape;
        shape.addRoundedRectangle (bounds, corner);
        // A short fill would poke out of the bar's round end. In a bar 200 by 20 at progress 0.02
        // the fill is 4 wide, so its corners shrink to 2 while the bar's are 10, and the clip
        // trims the difference. The saved state ends with this block, so the text below is not
        // clipped.
        g.reduceClipRegion (shape);
        g.setColour (foreground);
        g.fillRoundedRectangle (bounds.withWidth (bounds.getWidth() * (float) progress), corner);
    }
    else if (width > 0 && height > 0)
    {
        // Unknown progress: diagonal stripes that move one pixel every 15 ms.
        const auto stripeWidth = height * 2;
        // The guard above keeps stripeWidth from being zero here. At height 20 the pattern repeats
        // every 40 pixels, so position runs from 0 to 39 in 600 ms and wraps without a visible
        // jump.
        const auto position = (int) (juce::Time::getMillisecondCounter() / 15) % stripeWidth;

        juce::Path stripes;
        // Starting at minus position moves the stripes left as time passes. Each leans by the
        // bar's height: at height 20 and x = 0 it spans 0 to 20 at the top and -20 to 0 at the
        // bottom. The loop runs past the right edge because such a stripe's lower end still
        // reaches into the bar.
        for (auto x = (float) -position; x < (float) (width + stripeWidth); x += (float) stripeWidth)
            stripes.addQuadrilateral (x, 0.0f, x + (float) stripeWidth * 0.5f, 0.0f,
                                      x, (float) height, x - (float) stripeWidth * 0.5f, (float) height);

        // The image holds a full bar on a cleared, transparent ground. Using it as the stripes'
        // fill cuts them to the rounded shape without a clip path.
        juce::Image filledBar (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics ig (filledBar);
            ig.setColour (foreground);
            ig.fillRoundedRectangle (bounds, corner);
        }

        juce::Graphics::ScopedSaveState fill (g);
        // The tile starts at the bar's own origin so that the image's round ends line up with the
        // background's. The 0.85 opacity lets some of the background through.
        g.setTiledImageFill (filledBar, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (colours::labelText);
        // The text is drawn last, over either kind of fill, and scales with the bar: a height of
        // 20 gives 12.
        g.setFont (fonts->mono.withHeight ((float) height * 0.6f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void GlobalLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The open text editor shows the text in the meantime. Only text is drawn by this method, so a
    // background or outline colour set on a label has no effect.
    if (label.isBeingEdited())
        return;

    const auto font = getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    g.setColour (enabledOrDimmed (label.findColour (juce::Label::textColourId), label));
    g.setFont (font);
    // Allows as many lines as fit whole, and at least one: an area 30 high with a font of 14 gives
    // 2. The label's minimum scale limits how far the text is squeezed.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void GlobalLNF::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (colours::bgLight);

    g.setColour (colours::bgShadow);
    // The removeFrom calls act on temporary rectangles and return the strip cut off, here the
    // bottom row and below each column's last pixel. Passing true counts visible columns, which is
    // also how getColumnPosition indexes them.
    g.fillRect (header.getLocalBounds().removeFromBottom (1));
    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).removeFromRight (1));
}

void GlobalLNF::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                       int, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (isMouseOver || isMouseDown)
        g.fillAll (colours::bgLight.withAlpha ((juce::uint8) 0x50));

    auto area = juce::Rectangle<int> (width, height).reduced (4, 0);
    g.setColour (colours::labelText);

    using Header = juce::TableHeaderComponent;
    if ((columnFlags & (Header::sortedForwards | Header::sortedBackwards)) != 0)
    {
        juce::Path arrow;
        // With y growing downwards, -0.8 puts the tip above the base, so ascending order points up
        // and descending down.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, (columnFlags & Header::sortedForwards) != 0 ? -0.8f : 0.8f, 1.0f, 0.0f);
        // removeFromRight also shrinks area, so the name drawn next stays clear of the arrow. In a
        // column 100 by 24 it takes 12 pixels and leaves the name 4 to 84; an unsorted column
        // keeps 4 to 96.
        g.fillPath (arrow, arrow.getTransformToScaleToFit (area.removeFromRight (height / 2).reduced (2).toFloat(), true));
    }

    g.setFont (fonts->regular);
    g.drawFittedText (columnName.toUpperCase(), area, juce::Justification::centredLeft, 1);
}

//==============================================================================
juce::Font MenuLNF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A height of 20 gives 16, and from 22.5 upwards the cap of 18 holds.
    return fonts->regular.withHeight (juce::jmin (0.8f * (float) buttonHeight, 18.0f));
}

void MenuLNF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // This fill is the whole background, without the border that the base class would add.
    g.fillAll (colours::bgLight);
}

void MenuLNF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                 bool isHighlighted, bool, bool hasSubMenu, const juce::String& text,
                                 const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                 const juce::Colour* textColour)
{
    // A host's context menu ticks its current entries; these menus never show a tick.
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu,
                                             text, shortcutKeyText, icon, textColour);
}

} // namespace brantel::lnf
