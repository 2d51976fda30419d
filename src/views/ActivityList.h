#pragma once

#include "models/DiffRecord.h"
#include "models/ProfileSet.h"
#include "views/ActivityRow.h"
#include "views/VirtualRowList.h"

#include <QHash>
#include <QList>
#include <QPixmap>

namespace plovermantle {

// The scrolling list of activity records, newest first, 4 points between
// rows. Only the rows in view are drawn, so it stays quick with tens of
// thousands of records; a change of records lays it out again in place.
class ActivityList : public VirtualRowList {
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 4;

    explicit ActivityList(QWidget *parent = nullptr);

    // Shows `records`; with `setBadges` each record of a set shows its
    // badge, named from `sets` ("Set" for a set not among them).
    void setRecords(QList<DiffRecord> records, bool setBadges, QList<ProfileSet> sets);

    const DiffRecord &record(int row) const { return m_records[row]; }
    // Where the parts of the row go, in viewport coordinates.
    ActivityRow::Layout rowLayout(int row) const;
    // The tooltip of the browser icon under a point of the viewport.
    QString toolTipAt(const QPoint &viewportPoint) const;

protected:
    int countRows() const override { return int(m_records.size()); }
    int rowHeight(int) const override { return ActivityRow::kHeight; }
    int gapAbove(int) const override { return kRowSpacing; }
    void paintRow(QPainter &painter, int row, const QRect &rect) override;
    bool viewportEvent(QEvent *event) override;

private:
    ActivityRow rowPainter(int row) const;
    QPixmap icon(const QString &bundleId, bool greyscale) const;

    QList<DiffRecord> m_records;
    bool m_setBadges = false;
    QList<ProfileSet> m_sets;
    QFont m_titleFont;
    ActivityRow::IconSource m_iconSource;
    // Icons by bundle id and greyness, until the records change.
    mutable QHash<QPair<QString, bool>, QPixmap> m_icons;
};

} // namespace plovermantle
