#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests run with an event loop available (timers, queued signals) but no display.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
