#pragma once

#include <QCoreApplication>

namespace test_support {

// The one QCoreApplication of a test program that needs Qt's event loop (queued deliveries)
// but no widgets; made at the first call and kept for the whole run.
inline QCoreApplication& coreApplication()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

} // namespace test_support
