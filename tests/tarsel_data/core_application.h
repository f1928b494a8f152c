#pragma once

#include <QCoreApplication>

namespace tarsel_test {

// The one Qt application object of a test program whose coroutines need an event loop.
inline void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "tarsel_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace tarsel_test
