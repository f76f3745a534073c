// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a window can be seen at all. A host may hide the window its plug-in's editor sits in
// without telling the editor (Ardour hides a closed VST3 window and keeps it): the framework's
// isShowing() stays true while nothing of it is on any screen, so an editor that refreshes only
// when seen asks the windowing system as well.

#include <juce_gui_basics/juce_gui_basics.h>

namespace weft::ui
{
/** isShowing(), and on X11 also that the component's native window and every window it sits in
    are mapped (the window system's "viewable"). Asks the X server, so a caller polls it a few
    times a second rather than on every frame. */
bool isOnScreen (const juce::Component&);
} // namespace weft::ui
