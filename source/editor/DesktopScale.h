// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Standalone's desktop scale. JUCE scales its windows by GNOME's setting (the display's own
// scale) but not by GDK_SCALE, nor by the Xft.dpi that KDE and Xfce put in the X resource
// database; where the display's scale is 1, the window takes theirs. Plug-ins take their host's.

#include <juce_core/juce_core.h>

namespace desktop
{
constexpr float minimumScale = 1.0f, maximumScale = 4.0f;   // the desktop scales the window follows

/** The scale GDK_SCALE's text asks for: a whole number from 1 to 4 (larger ones give 4), else 1. */
float scaleFromGdkScale (const juce::String& gdkScale);

/** The scale an `Xft.dpi` line in X resource text asks for (as `xrdb -query` prints it): the dpi
    over 96, from 1 to 4 (120 dpi gives 1.25), or 1 where there is no such line or its value is
    not a positive number. */
float scaleFromXftDpi (const juce::String& resources);

/** The Standalone's scale: 1 where the display already has a scale of its own (GNOME's setting,
    applied by JUCE), else GDK_SCALE's where it is set, else Xft.dpi's. */
float standaloneScale (double displayScale, const juce::String& gdkScale, const juce::String& resources);

/** The X resource database's text (the root window's RESOURCE_MANAGER) from JUCE's own connection
    to the display; empty where there is no X display. */
juce::String xResources();
} // namespace desktop
