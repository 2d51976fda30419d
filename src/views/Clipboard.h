#pragma once

#include <QString>

namespace plovermantle::Clipboard {

// Clears the clipboard, then puts `text` on it as plain text.
void copyText(const QString &text);

} // namespace plovermantle::Clipboard
