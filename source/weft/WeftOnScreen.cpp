// SPDX-License-Identifier: GPL-3.0-or-later
#if defined(__linux__) || defined(__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // this file alone talks to the X server
#endif
#include "WeftOnScreen.h"

namespace weft::ui
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
bool nativeWindowIsViewable (void* handle)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || handle == nullptr)
        return true;   // nothing to ask: trust the framework

    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) handle, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
}
#endif
} // namespace

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;
#if JUCE_LINUX || JUCE_BSD
    if (auto* peer = component.getPeer())
        return nativeWindowIsViewable (peer->getNativeHandle());
#endif
    return true;
}
} // namespace weft::ui
