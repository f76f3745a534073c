// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Twin analogue VU meters ("VU L", "VU R"): backlit dials painted once per size into a cached image,
// needles and lamp glow drawn over it on every refresh. The glow is painted once per size at full
// brightness, one image per gradient; at any other brightness it is the same picture at that
// opacity (the gradients' alphas are proportional to the brightness), mixed into the faces in one
// pass per dial (see LitDial). The images are kept at the display's physical resolution.

#include "WeftCachedLayer.h"
#include "WeftLookAndFeel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TarnVuPair : public juce::Component
{
public:
    /** Where one dial's parts sit, all in component coordinates (px). */
    struct DialGeometry
    {
        juce::Rectangle<float> face;   // the glass, G
        float scaleRadius = 0.0f;      // R
        float centreX = 0.0f;          // centre column of the scale and the needle
        float scaleCentreY = 0.0f;     // centre of the printed scale and the static hub
        float pivotY = 0.0f;           // centre the needle swings about
    };

    static DialGeometry geometryFor (juce::Rectangle<float> dial);

    /** Scale angle of a level (VU dB), radians, 0 along +x, clockwise on screen (y down):
        -20 VU at -160 degrees, -8.5 VU straight up, +3 VU at -20 degrees; clamped at both ends. */
    static float scaleAngle (float levelVu);

    /** Brightness of the lamps behind a dial for a level (VU dB): 0.072 below -22 VU, rising to
        1.512 at +3 VU and constant above. */
    static float lampBrightness (float levelVu);

    /** The brightness the glow images are painted at: that of +3 VU and above. */
    static float maximumLampBrightness() { return lampBrightness (3.0f); }

    /** Paints what lies behind the dials (the window's background) into the cached faces, which
        then cover the whole component: nothing behind it is painted again on a refresh. */
    void setBackdrop (std::function<void (juce::Graphics&)> paintBehind);

    /** Moves both needles towards the levels (VU dB); called once per refresh tick. Repaints a
        dial only when its needle or glow visibly changes. */
    void setLevels (float leftVu, float rightVu);

    float getShownLeft() const noexcept { return shownLeft; }
    float getShownRight() const noexcept { return shownRight; }
    const juce::Image& getStaticCache() const noexcept { return staticCache.getImage(); }
    juce::Rectangle<int> getLeftDial() const noexcept { return leftDial; }
    juce::Rectangle<int> getRightDial() const noexcept { return rightDial; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void rebuildStaticCache();
    void paintDialStatic (juce::Graphics& g, juce::Rectangle<float> dial, const juce::String& label);
    /** Glow and needle painted directly, gradient by gradient; `paint` draws the same picture
        from the cached glow images. */
    void paintNeedleOverlay (juce::Graphics& g, juce::Rectangle<float> dial, float levelVu);

    /** The number of gradients in one dial's glow: wash and hot spot of the left lamp, then of
        the right one, painted in that order. */
    static constexpr int numGlowLayers = 4;

    /** One glow gradient of the dial whose glass is `face`, at lamp brightness `brightness`,
        unclipped; `glowLayerArea` is where it is not transparent. */
    static void paintGlowLayer (juce::Graphics& g, juce::Rectangle<float> face, int layer, float brightness);
    static juce::Rectangle<float> glowLayerArea (juce::Rectangle<float> face, int layer);

private:
    using GlowLayers = std::array<weft::ui::CachedLayer, numGlowLayers>;

    static float follow (float shownVu, float targetVu);
    static void paintNeedle (juce::Graphics& g, juce::Rectangle<float> dial, float levelVu);
    /** One dial's face with its glow, mixed by hand from the cached face and glow images. Every
        gradient is the lamp's colour at some alpha, so drawing them over the face at opacity o
        leaves, per pixel, the face times t plus the lamp's colour times (1 - t), where t is the
        product of (1 - o x alpha) over the gradients. One pass over the dial replaces the
        framework's blend of four images over it; the two differ by a few levels at most (each
        rounds in its own way). */
    struct LitDial
    {
        juce::Rectangle<int> pixels;           // physical px of the dial, in the cached faces' image
        int channels = 3;                      // bytes per pixel, as the faces' format stores them
        std::vector<std::uint8_t> face;        // the cached faces' bytes there, row after row
        std::vector<std::uint8_t> glow;        // the gradients' alphas there, one plane per gradient
        std::array<juce::Rectangle<int>, numGlowLayers> reach;   // where each gradient is, in the planes
        std::vector<float> lampRow;            // the lamp's bytes along one row of the image
        std::vector<float> transmitted, spread;   // t per pixel, and per byte, of the row being mixed
        juce::Image image;                     // the face with its glow, as last composed
        float opacity = -1.0f;                 // of the glow in `image`; below 0: compose again

        void take (const juce::Image& faces, juce::Rectangle<int> dialPixels, const GlowLayers& layers);
        void compose (float newOpacity);
        void forget() noexcept { pixels = {}; opacity = -1.0f; }
    };

    void drawLitDial (juce::Graphics& g, LitDial& lit, GlowLayers& layers, juce::Rectangle<int> dial, float levelVu, float scale);

    weft::ui::CachedLayer staticCache;  // dial faces at the current size and display scale
    std::function<void (juce::Graphics&)> paintBackdrop;
    float cacheScale = 1.0f;            // physical px per logical px the caches are painted for
    GlowLayers leftGlow, rightGlow;     // at the brightest level
    LitDial leftLit, rightLit;
    juce::Rectangle<int> leftDial, rightDial;
    float shownLeft = -100.0f;          // VU dB the left needle shows; -99 or below: no reading yet
    float shownRight = -100.0f;         // VU dB
    float paintedLeft = -100.0f, paintedRight = -100.0f;   // VU dB the last repaint was asked for
};
