// Runs the console's tests inside one offscreen Qt application.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    // Also lets the test list be read where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
