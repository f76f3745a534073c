// SPDX-License-Identifier: GPL-3.0-or-later
#include "XErrors.h"

#include <atomic>
#include <iostream>

#if defined(__linux__)
 #include <X11/Xlib.h>
#endif

namespace testsupport
{
namespace
{
std::atomic<int> unexpected { 0 };

#if defined(__linux__)
int countXError (Display*, XErrorEvent* e)
{
    if (e->error_code != BadAtom)
    {
        ++unexpected;
        std::cerr << "X error " << (int) e->error_code << " from request " << (int) e->request_code << "\n";
    }
    return 0;
}
#endif
} // namespace

XErrorCounter::XErrorCounter()
{
    unexpected = 0;
   #if defined(__linux__)
    previousHandler = reinterpret_cast<void*> (XSetErrorHandler (countXError));
   #endif
}

XErrorCounter::~XErrorCounter()
{
   #if defined(__linux__)
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
   #endif
}

int XErrorCounter::unexpectedErrors() const { return unexpected.load(); }
} // namespace testsupport
