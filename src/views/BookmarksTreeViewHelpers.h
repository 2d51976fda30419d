#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

namespace plovermantle::BookmarksTreeViewHelpers {

// "No Bookmarks" with its hint, centred.
QWidget *makeEmptyState(QWidget *parent);
// "Select a bookmark or folder" with its hint, centred.
QWidget *makePlaceholder(QWidget *parent);
// A plain button whose face is `badge` (a profile-set badge, active or not)
// with a help text.
QAbstractButton *makeChip(QWidget *badge, bool isActive, const QString &help, QWidget *parent);

} // namespace plovermantle::BookmarksTreeViewHelpers
