#pragma once

#include <QStringView>

namespace plovermantle {

// Whether `a` comes before `b` in the exact order of their Unicode scalar
// values, without a copy of either: UTF-16 code units alone put the
// characters above U+FFFF before U+E000..U+FFFF.
bool scalarLess(QStringView a, QStringView b);

} // namespace plovermantle
