// Test main for widget tests: a QApplication on the offscreen platform.
#include "test_env.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    daza::test::prepare_environment(DAZA_TEST_MACHINE_LOCK_NAME);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
