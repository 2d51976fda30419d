#pragma once

#include "models/ProfileSet.h"

#include <QList>
#include <QString>
#include <optional>

namespace plovermantle {

// The naming rules of profile sets: "Set " and a decimal number.
class ProfileSetNames {
public:
    ProfileSetNames() = delete;

    static QString nameFor(qint64 number);

    // Whether the name has the "Set " form, numbered or not.
    static bool isSetName(const QString &name);

    // The number of "Set <n>" (an optional sign, then ASCII digits only, in
    // 64 bits); none for any other name.
    static std::optional<qint64> numberOf(const QString &name);

    // Sorted by name, by Unicode code point, keeping the order of equal names.
    static QList<ProfileSet> sortedByName(QList<ProfileSet> sets);

    // The name of the first set with this id; `fallback` when none has it.
    static QString nameOf(const QList<ProfileSet> &sets, const QString &id, const QString &fallback);
};

} // namespace plovermantle
