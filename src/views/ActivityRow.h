#pragma once

#include "models/SyncModels.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace plovermantle {

class ElidedLabel;
class ProfileSetIcon;

// One record of the activity list: the set badge, the icons of the browsers
// the change came from, its title, an arrow and the icons of the browsers it
// goes to (grey while the write waits).
class ActivityRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;

    // `setName` present shows the set badge.
    ActivityRow(const DiffRecord &record, const std::optional<QString> &setName, QWidget *parent = nullptr);

    // "Chrome", "Firefox", "Safari", or the bundle identifier itself.
    static QString displayName(const QString &bundleId);
    // The display name, and " (profile)" when `profileNames` has a non-empty entry at `position`.
    static QString iconToolTip(const QString &bundleId, const QStringList &profileNames, qsizetype position);

    ProfileSetIcon *setBadge() const { return m_setBadge; }
    const QList<QLabel *> &sourceIcons() const { return m_sourceIcons; }
    const QList<QLabel *> &targetIcons() const { return m_targetIcons; }
    ElidedLabel *title() const { return m_title; }

private:
    QList<QLabel *> addIcons(const QStringList &bundleIds, const QStringList &profileNames, bool greyscale);

    ProfileSetIcon *m_setBadge = nullptr;
    QList<QLabel *> m_sourceIcons;
    QList<QLabel *> m_targetIcons;
    ElidedLabel *m_title = nullptr;
};

} // namespace plovermantle
