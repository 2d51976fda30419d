#pragma once

#include <QString>

class QAbstractButton;
class QColor;
class QFont;
class QFrame;
class QLabel;
class QWidget;

namespace plovermantle::BookmarksTreeViewHelpers {

// A plain-text label in a font and colour.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent);
// A horizontal divider line.
QFrame *makeDivider(QWidget *parent);
// "No Bookmarks" with its hint, centred.
QWidget *makeEmptyState(QWidget *parent);
// "Select a bookmark or folder" with its hint, centred.
QWidget *makePlaceholder(QWidget *parent);
// A plain button whose face is `badge` (a profile-set badge) with a help text.
QAbstractButton *makeChip(QWidget *badge, const QString &help, QWidget *parent);

} // namespace plovermantle::BookmarksTreeViewHelpers
