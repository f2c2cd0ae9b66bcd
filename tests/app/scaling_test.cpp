// Display scaling: at 150% the window is one and a half times its size. The factor is
// settled before the application object exists, so this binary has its own main.
#include "shell/daza_application.h"
#include "shell/high_dpi.h"
#include "support/test_env.h"

#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>

namespace daza {
namespace {

TEST(Scaling, AtOneHundredFiftyPerCentTheWindowIsOneAndAHalfTimesItsSize) {
    QWidget w;
    w.resize(1120, 680);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_DOUBLE_EQ(w.devicePixelRatioF(), 1.5);
    // What the screen gets, in its own pixels.
    EXPECT_EQ(w.grab().size(), QSize(1680, 1020));
}

}  // namespace
}  // namespace daza

int main(int argc, char** argv) {
    daza::test::prepare_environment(DAZA_TEST_MACHINE_LOCK_NAME);
    // A display set to 150% (144 dots per inch).
    qputenv("QT_FONT_DPI", "144");
    daza::high_dpi_setup();
    daza::DazaApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
