#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace plovermantle {

// Looks over the bytes of a property list before the parser builds its tree:
// the parser recurses once per nesting level and expands every shared
// object of a binary list anew, so a hostile file could exhaust the stack or
// the memory. Returns what is wrong (too deep, a reference out of bounds or
// looping back, a tree that would expand beyond reason), or nothing. Text
// that is no binary list is only checked for the nesting of its
// <dict> and <array> elements; the parser judges the rest.
std::optional<QString> plistLimitProblem(const QByteArray &data, int maxDepth);

} // namespace plovermantle
