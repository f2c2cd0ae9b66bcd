// Test main for logic libraries: a QCoreApplication, no display.
#include "test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    daza::test::prepare_environment(DAZA_TEST_MACHINE_LOCK_NAME);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
