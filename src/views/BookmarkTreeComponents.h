#pragma once

#include "state/BookmarksTreeModel.h"
#include "views/BookmarkTreeRow.h"
#include "views/VirtualRowList.h"
#include "views/WrappedText.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace plovermantle {

// How the search list and the detail pane show a node's kind: a bookmark,
// the deletion folder or any other folder.
struct BookmarkKind {
    QString symbol;
    QColor colour;
    QString caption;

    static BookmarkKind of(BookmarkType type, const QString &title);
};

// The text a line shows for an entry: its title; for an untitled one, as
// the browsers do, its URL, else "Untitled". The entry itself stays untitled.
QString shownTitle(const QString &title, const std::optional<QString> &url);

// The sidebar's tree: one BookmarkTreeRow per visible element, each level
// 14 points further in. Selection and expansion live in the model; the rows
// only read and change them. Only the lines on screen are drawn. While it
// has keyboard focus the row the keys act on wears the focus mark (the
// tree itself draws no focus ring).
class BookmarkTreeList : public VirtualRowList {
    Q_OBJECT
public:
    static constexpr int kIndent = 14;
    static constexpr int kTopLevelSpacing = 4;
    static constexpr int kAnimationMs = 150;

    explicit BookmarkTreeList(BookmarksTreeModel &model, QWidget *parent = nullptr);

    // The line of the visible row in viewport coordinates, and where its
    // chevron's square lies (folders only).
    QRect lineRect(int row) const;
    QRect chevronRect(int row) const;
    // The chevron's turn in degrees: 0 closed, 90 open, in between while the
    // toggle animates.
    qreal chevronAngle(const QString &folderId) const;

protected:
    int countRows() const override;
    int rowHeight(int row) const override;
    int gapAbove(int row) const override;
    void paintRow(QPainter &painter, int row, const QRect &rect) override;
    void rowClicked(int row, const QPoint &inRow) override;
    void rowDoubleClicked(int row, const QPoint &inRow) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintFocus(QPainter &painter) override;

private:
    const BookmarksTreeModel::VisibleRow *visibleRow(int row) const;
    // The row the keys act on, which shows the focus mark.
    int currentRow() const;
    void animateToggle(const QString &id, bool expanded);
    void showSelection();

    BookmarksTreeModel &m_model;
    QFont m_titleFont;
    int m_titleHeight;
    // Folder id -> the running animation of its last toggle.
    QHash<QString, QVariantAnimation *> m_animations;
};

// A label on the left, 100 points wide, and a value of up to five lines on
// the right.
class MetadataRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 100;
    static constexpr int kMaxLines = 5;

    MetadataRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    QLabel *labelLabel() const { return m_label; }
    WrappedText *valueText() const { return m_value; }

private:
    QLabel *m_label;
    WrappedText *m_value;
};

} // namespace plovermantle
