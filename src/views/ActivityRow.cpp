#include "views/ActivityRow.h"

#include "views/BrowserIcon.h"
#include "views/ElidedLabel.h"
#include "views/ProfileSetIcon.h"
#include "views/SystemColors.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace plovermantle {

ActivityRow::ActivityRow(const DiffRecord &record, const std::optional<QString> &setName, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(0, 2, 0, 2);
    // Rows with and without icons line up: 24 points a row with the list's spacing.
    setFixedHeight(kIconSize + 4);

    if (setName) {
        m_setBadge = new ProfileSetIcon(*setName, false, this);
        layout->addWidget(m_setBadge, 0, Qt::AlignVCenter);
        layout->addSpacing(2);
    }
    m_sourceIcons = addIcons(record.sourceBundleIds, record.sourceProfileNames, false);

    m_title = new ElidedLabel(record.bookmarkTitle, this);
    QFont font = m_title->font();
    font.setPixelSize(12);
    m_title->setFont(font);
    layout->addWidget(m_title, 1, Qt::AlignVCenter);

    layout->addWidget(symbolLabel(QStringLiteral("arrow.right"), 8, SystemColors::secondary(palette()), this), 0,
                      Qt::AlignVCenter);
    m_targetIcons = addIcons(record.targetBundleIds, record.targetProfileNames, record.isWaiting);
}

QList<QLabel *> ActivityRow::addIcons(const QStringList &bundleIds, const QStringList &profileNames, bool greyscale)
{
    auto *icons = new QHBoxLayout;
    icons->setSpacing(2);
    QList<QLabel *> labels;
    for (qsizetype position = 0; position < bundleIds.size(); ++position) {
        QLabel *icon = browserIconLabel(bundleIds[position], kIconSize, greyscale, this);
        if (!icon)
            continue;
        icon->setToolTip(iconToolTip(bundleIds[position], profileNames, position));
        icon->setProperty("bundleId", bundleIds[position]);
        icon->setProperty("greyscale", greyscale);
        icons->addWidget(icon);
        labels << icon;
    }
    static_cast<QHBoxLayout *>(layout())->addLayout(icons);
    return labels;
}

QString ActivityRow::displayName(const QString &bundleId)
{
    if (bundleId == QLatin1String("com.apple.Safari"))
        return QStringLiteral("Safari");
    if (bundleId == QLatin1String("com.google.Chrome"))
        return QStringLiteral("Chrome");
    if (bundleId == QLatin1String("org.mozilla.firefox"))
        return QStringLiteral("Firefox");
    return bundleId;
}

QString ActivityRow::iconToolTip(const QString &bundleId, const QStringList &profileNames, qsizetype position)
{
    QString tip = displayName(bundleId);
    if (position < profileNames.size() && !profileNames[position].isEmpty())
        tip += QStringLiteral(" (") + profileNames[position] + QLatin1Char(')');
    return tip;
}

} // namespace plovermantle
