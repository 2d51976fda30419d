/*
 * Orders two UTF-16 strings by scalar value by remapping only the first code units in which they
 * differ.
 */
#include "base/ScalarOrder.h"

#include <algorithm>

namespace plovermantle {

bool scalarLess(QStringView a, QStringView b)
{
    const auto *x = a.utf16();
    const auto *y = b.utf16();
    const qsizetype common = std::min(a.size(), b.size());
    const auto [p, q] = std::mismatch(x, x + common, y);
    // Equal up to the shorter length: the shorter string, or neither when both are equal, comes
    // first.
    if (p == x + common)
        return a.size() < b.size();
    char16_t u = *p;
    char16_t v = *q;
    // Surrogates (U+D800..U+DFFF) move above U+E000..U+FFFF, where the
    // scalars they encode stand.
    if (u >= 0xD800 && v >= 0xD800) {
        // Example: high surrogate 0xD83D becomes 0xF83D and 0xE000 becomes 0xD800, so U+1F600
        // sorts after U+E000.
        u = u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
        v = v >= 0xE000 ? char16_t(v - 0x800) : char16_t(v + 0x2000);
    }
    return u < v;
}

} // namespace plovermantle
