#pragma once

#include "base/Clock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plovermantle::test {

// A fresh folder and a clock standing at noon UTC on 2024-03-10, the same
// calendar day in every time zone the tests run in.
class DatedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clock.set(QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC));
        setClock(&clock);
    }
    void TearDown() override { setClock(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ManualClock clock;
};

} // namespace plovermantle::test
