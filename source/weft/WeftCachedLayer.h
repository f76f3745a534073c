// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures that do not change between refreshes (a window's background, a dial face, a lamp's
// glow at full brightness), painted once into an image at the display's physical resolution and
// blitted from then on, so a 2x display gets pixels as sharp as its text.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace weft::ui
{
/** Physical pixels per logical pixel of what `g` draws into (1 for a plain image). */
float physicalScale (juce::Graphics& g);

/** Draws `image`, painted for the physical pixels `pixels` at `scale`, back where it belongs in
    logical units: at the scale it was painted for, a plain blit. */
void drawAtPixels (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels, float scale, float opacity = 1.0f);

class CachedLayer
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** Makes the layer hold `area` (logical px, in the owner's coordinates) at `scale`, painted by
        `paint` in those same coordinates, unless it already does. The image covers the whole
        physical pixels the area touches. Returns true when it painted. An empty area keeps the
        previous picture. An opaque layer (`paint` covers every pixel) is kept without an alpha
        channel, so drawing it is a plain copy. */
    bool update (juce::Rectangle<float> area, float scale, const Painter& paint, bool opaque = false);

    /** Forgets the picture; the next update paints again. */
    void invalidate() noexcept { image = {}; }

    /** Draws the picture where it was painted, at `opacity` (0..1). */
    void draw (juce::Graphics& g, float opacity = 1.0f) const;

    bool isValid() const noexcept { return image.isValid(); }
    const juce::Image& getImage() const noexcept { return image; }
    float getScale() const noexcept { return scale; }
    juce::Rectangle<float> getArea() const noexcept { return area; }
    juce::Rectangle<int> getPixels() const noexcept { return pixels; }   // physical, the image's place

private:
    juce::Image image;
    juce::Rectangle<float> area;
    juce::Rectangle<int> pixels;   // physical
    float scale = 1.0f;
};
} // namespace weft::ui
