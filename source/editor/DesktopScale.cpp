// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopScale.h"   // first: JUCE_LINUX comes from juce_core

#if JUCE_LINUX
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // JUCE's X11 access: XWindowSystem and the Xlib symbols it loaded
#endif
#include <juce_gui_basics/juce_gui_basics.h>

namespace desktop
{
namespace
{
constexpr double baseDpi = 96.0;   // the dpi of a scale of 1

bool isWholeNumber (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); }

bool isDecimalNumber (const juce::String& s)
{
    const auto digits = s.removeCharacters (".");
    return isWholeNumber (digits) && s.length() - digits.length() <= 1;
}
} // namespace

float scaleFromGdkScale (const juce::String& gdkScale)
{
    const auto text = gdkScale.trim();
    if (! isWholeNumber (text))
        return minimumScale;
    return (float) juce::jlimit ((int) minimumScale, (int) maximumScale, text.getIntValue());
}

float scaleFromXftDpi (const juce::String& resources)
{
    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        if (line.upToFirstOccurrenceOf (":", false, false).trim() != "Xft.dpi")
            continue;
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        const auto dpi = value.getDoubleValue();
        if (! isDecimalNumber (value) || ! (dpi > 0.0))
            return minimumScale;
        return (float) juce::jlimit ((double) minimumScale, (double) maximumScale, dpi / baseDpi);
    }
    return minimumScale;
}

float standaloneScale (double displayScale, const juce::String& gdkScale, const juce::String& resources)
{
    if (displayScale != 1.0)
        return minimumScale;
    if (gdkScale.trim().isNotEmpty())
        return scaleFromGdkScale (gdkScale);
    return scaleFromXftDpi (resources);
}

juce::String xResources()
{
   #if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto property = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "RESOURCE_MANAGER");
    if (property == None)
        return {};

    constexpr long maximumLength = 1 << 16;   // in 32-bit units: 256 KB, far more than any desktop's resources
    const juce::XWindowSystemUtilities::GetXProperty text (display, juce::X11Symbols::getInstance()->xDefaultRootWindow (display),
                                                           property, 0, maximumLength, false, XA_STRING);
    if (! text.success || text.data == nullptr || text.actualType != XA_STRING || text.actualFormat != 8)
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (text.data), (int) text.numItems);
   #else
    return {};
   #endif
}
} // namespace desktop
