// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>   // first: the X headers' macros (None, Bool) would break it

#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // the test hides a window behind the framework's back
#endif
#include "WeftOnScreen.h"
#include "XErrors.h"

namespace
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

TEST (WeftOnScreen, AWindowHiddenAroundTheComponentIsNotOnScreen)
{
    juce::Component nowhere;
    EXPECT_FALSE (weft::ui::isOnScreen (nowhere));   // never on the desktop

#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: run under xvfb-run (scripts/validation/hosting-editor.sh does)";

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();   // opens it, and loads Xlib's functions
    ASSERT_NE (display, nullptr);
    const testsupport::XErrorCounter xErrors;

    // A host's window, and a plug-in editor's own window inside it.
    juce::Component hostWindow, editor;
    hostWindow.setSize (200, 150);
    hostWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    hostWindow.setVisible (true);
    editor.setSize (200, 150);
    editor.addToDesktop (0, hostWindow.getWindowHandle());
    editor.setVisible (true);
    pumpMessages (200);
    ASSERT_TRUE (weft::ui::isOnScreen (editor));

    // The host hides its window as a toolkit does, without a word to the framework: the framework
    // still calls the editor showing, the window system does not.
    const auto host = (::Window) (juce::pointer_sized_uint) hostWindow.getWindowHandle();
    juce::X11Symbols::getInstance()->xUnmapWindow (display, host);
    juce::X11Symbols::getInstance()->xSync (display, False);
    pumpMessages (100);
    EXPECT_TRUE (editor.isShowing());
    EXPECT_FALSE (weft::ui::isOnScreen (editor));

    juce::X11Symbols::getInstance()->xMapWindow (display, host);
    juce::X11Symbols::getInstance()->xSync (display, False);
    pumpMessages (200);
    EXPECT_TRUE (weft::ui::isOnScreen (editor));

    editor.setVisible (false);
    EXPECT_FALSE (weft::ui::isOnScreen (editor));
    editor.removeFromDesktop();
    hostWindow.removeFromDesktop();
    EXPECT_EQ (xErrors.unexpectedErrors(), 0);
#endif
}
