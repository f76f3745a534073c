// SPDX-License-Identifier: GPL-3.0-or-later
#include "WeftCachedLayer.h"

namespace weft::ui
{
float physicalScale (juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor(); }

bool CachedLayer::update (juce::Rectangle<float> newArea, float newScale, const Painter& paint, bool opaque)
{
    if (newArea.isEmpty() || newScale <= 0.0f)
        return false;
    if (image.isValid() && newArea == area && newScale == scale)
        return false;

    area = newArea;
    scale = newScale;
    pixels = (newArea * newScale).getSmallestIntegerContainer();
    image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (newScale).translated ((float) -pixels.getX(), (float) -pixels.getY()));
    paint (g);
    return true;
}

void drawAtPixels (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels, float scale, float opacity)
{
    if (! image.isValid() || opacity <= 0.0f || scale <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (juce::jmin (opacity, 1.0f));
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale)
                                       .translated ((float) pixels.getX() / scale, (float) pixels.getY() / scale));
}

void CachedLayer::draw (juce::Graphics& g, float opacity) const
{
    drawAtPixels (g, image, pixels, scale, opacity);
}
} // namespace weft::ui
