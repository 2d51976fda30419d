/*
 * Static rules for "Set <n>" profile set names: building and recognising them, reading their
 * number, sorting sets by name in code point order and finding a set's name by id.
 */
#include "state/ProfileSetNames.h"

#include <algorithm>

namespace plovermantle {

namespace {

const QString kSetPrefix = QStringLiteral("Set ");

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString ProfileSetNames::nameFor(qint64 number)
{
    return kSetPrefix + QString::number(number);
}

bool ProfileSetNames::isSetName(const QString &name)
{
    return name.startsWith(kSetPrefix);
}

std::optional<qint64> ProfileSetNames::numberOf(const QString &name)
{
    if (!isSetName(name))
        return std::nullopt;
    const QStringView rest = QStringView(name).mid(kSetPrefix.size());
    // The sign is stripped only for the digit check; toLongLong gets the rest with its sign, so
    // "Set -7" gives -7, while "Set +" and "Set 1 " give none.
    const QStringView digits = !rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-') ? rest.mid(1) : rest;
    // toLongLong alone would also take blanks around the number.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return std::nullopt;
    bool ok = false;
    const qint64 number = rest.toLongLong(&ok);
    // ok is false when the number doesn't fit in 64 bits, so "Set 99999999999999999999" gives
    // none.
    return ok ? std::optional(number) : std::nullopt;
}

QList<ProfileSet> ProfileSetNames::sortedByName(QList<ProfileSet> sets)
{
    // QString's own order compares UTF-16 code units, which puts characters
    // beyond U+FFFF before U+E000..U+FFFF.
    std::stable_sort(sets.begin(), sets.end(), [](const ProfileSet &a, const ProfileSet &b) {
        // Each comparison converts both names to code points; stable_sort keeps sets with equal
        // names in their given order.
        const QList<uint> left = a.name.toUcs4();
        const QList<uint> right = b.name.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    return sets;
}

QString ProfileSetNames::nameOf(const QList<ProfileSet> &sets, const QString &id, const QString &fallback)
{
    for (const ProfileSet &set : sets) {
        if (set.id == id)
            return set.name;
    }
    return fallback;
}

} // namespace plovermantle
