#pragma once

#include "app/GuardedApplication.h"

#include <QTest>

// QTEST_MAIN with the program's own application object, so a test sees the
// window in the program's style and with its exception guard.
#define KAVREL_GUARDED_TEST_MAIN(TestObject)        \
    int main(int argc, char *argv[])                \
    {                                               \
        GuardedApplication application(argc, argv); \
        TestObject test;                            \
        return QTest::qExec(&test, argc, argv);     \
    }
