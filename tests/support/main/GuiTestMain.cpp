#include "views/FocusMarkStyle.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run on the offscreen platform, in the style the program
// draws with.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    plovermantle::FocusMarkStyle::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
