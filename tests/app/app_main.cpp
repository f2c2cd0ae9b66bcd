// Test main with the program's own application object, so that errors escaping
// handlers take the same road as in the program.
#include "shell/daza_application.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    daza::test::prepare_environment(DAZA_TEST_MACHINE_LOCK_NAME);
    daza::DazaApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
