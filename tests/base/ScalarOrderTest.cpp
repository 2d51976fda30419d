/*
 * Checks scalarLess, which orders texts by their Unicode scalar values rather than by UTF-16 code
 * units: each pair must compare less one way and not the other, and equal texts compare less
 * neither way.
 */
#include "base/ScalarOrder.h"

#include <QString>

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

QString scalars(std::initializer_list<char32_t> values)
{
    // fromUcs4 turns values above U+FFFF into surrogate pairs, which is exactly what the cases set
    // against single code units.
    return QString::fromUcs4(values.begin(), qsizetype(values.size()));
}

struct OrderCase {
    const char *name;
    QString before;
    QString after;
    friend void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }
};

class ScalarOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ScalarOrder, PutsTheSmallerScalarsFirst)
{
    const OrderCase &c = GetParam();
    EXPECT_TRUE(scalarLess(c.before, c.after));
    EXPECT_FALSE(scalarLess(c.after, c.before));
}

// Worked case: U+10000 is stored as the pair D800 DC00, and D800 sorts below E000 by code unit,
// yet scalarLess must put U+E000 first. Case names hold spaces, so the tests are named by index.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScalarOrder,
    ::testing::Values(
        OrderCase{"empty before any text", QString(), QStringLiteral("a")},
        OrderCase{"a prefix before the longer text", QStringLiteral("ab"), QStringLiteral("abc")},
        OrderCase{"case-sensitive: capitals first", QStringLiteral("Zebra"), QStringLiteral("apple")},
        OrderCase{"below the surrogates", scalars({0xD7FF}), scalars({0x10000})},
        OrderCase{"U+E000 before a pair, unlike UTF-16", scalars({0xE000}), scalars({0x10000})},
        OrderCase{"U+FFFF before an emoji, unlike UTF-16", scalars({'x', 0xFFFF}), scalars({'x', 0x1F600})},
        OrderCase{"pairs by their low half", scalars({0x1F600}), scalars({0x1F601})},
        OrderCase{"pairs by their high half", scalars({0x1F600}), scalars({0x20000})}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::to_string(info.index); });

TEST(ScalarOrderEqual, NeitherOfEqualTextsComesFirst)
{
    const QString text = scalars({'a', 0x1F600, 0xE000});
    EXPECT_FALSE(scalarLess(text, QString(text)));
    EXPECT_FALSE(scalarLess(QString(), QString()));
}

} // namespace
