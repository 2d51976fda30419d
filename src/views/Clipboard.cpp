/*
 * Copies text to the application clipboard; the clear before setText drops whatever other formats
 * the clipboard held.
 */
#include "views/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace plovermantle::Clipboard {

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace plovermantle::Clipboard
