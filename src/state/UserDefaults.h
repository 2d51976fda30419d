#pragma once

#include <QSettings>
#include <QString>

namespace plovermantle {

// The program's user defaults: small settings kept between launches.
inline constexpr auto kUserDefaultsName = "Plovermantle";
inline constexpr auto kSyncStateKey = "syncState";
inline constexpr auto kSelectedProfileSetIdKey = "selectedProfileSetId";

inline QSettings userDefaults()
{
    return QSettings(QString::fromLatin1(kUserDefaultsName), QString::fromLatin1(kUserDefaultsName));
}

} // namespace plovermantle
