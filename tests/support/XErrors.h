// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// X errors counted instead of fatal, for tests that open windows. JUCE installs its own X error
// handler only in an application of its own; in a test program (or a plug-in host's process)
// Xlib's default handler is in place, and it exits on the first error. Without a window manager
// (Xvfb) JUCE sets a few optional window-manager properties through atoms that do not exist,
// which a desktop's handler ignores (BadAtom); every other error is counted, so a window torn
// down twice still fails the test.

namespace testsupport
{
class XErrorCounter
{
public:
    XErrorCounter();    // installs the counting handler (on Linux; elsewhere nothing)
    ~XErrorCounter();   // puts the previous one back

    int unexpectedErrors() const;

    XErrorCounter (const XErrorCounter&) = delete;
    XErrorCounter& operator= (const XErrorCounter&) = delete;

private:
    void* previousHandler = nullptr;
};
} // namespace testsupport
