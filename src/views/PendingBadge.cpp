/*
 * Builds a row of coloured count labels for a PendingChanges value on a faintly grey rounded
 * panel, and reads those label texts back. The constructor creates every label up front, and
 * nothing in this class changes them afterwards.
 */
#include "views/PendingBadge.h"

#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace plovermantle {

namespace {
const QColor kGrey(142, 142, 147);
const QColor kYellow(255, 204, 0);
} // namespace

PendingBadge::PendingBadge(const PendingChanges &changes, QWidget *parent)
    : RoundedPanel(tint(kGrey, 0.1), 4, parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(3);
    layout->setContentsMargins(4, 1, 4, 1);
    // The order is fixed as +, ~, −. Only a count of exactly zero is skipped, so three zero counts
    // leave an empty panel that is just its margins.
    const struct {
        QChar sign;
        int count;
        QColor colour;
    } parts[] = {
        {u'+', changes.additions, SystemColors::green()},
        {u'~', changes.updates, kYellow},
        {u'-', changes.deletions, SystemColors::red()},
    };
    for (const auto &part : parts) {
        if (part.count == 0)
            continue;
        const QString text = part.sign + QString::number(part.count);
        layout->addWidget(textLabel(text, TextStyles::sized(9, QFont::Bold), part.colour, this), 0, Qt::AlignVCenter);
    }
}

QStringList PendingBadge::texts() const
{
    QStringList texts;
    // Direct children come back in the order they were added, which is the +, ~, − order of the
    // loop above.
    for (const QLabel *label : findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

} // namespace plovermantle
