#include "IsolatedSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace plovermantle::test {

namespace {
void setUserSettingsPath(const QString &path)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}
} // namespace

IsolatedSettings::IsolatedSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    setUserSettingsPath(m_dir.path());
}

IsolatedSettings::~IsolatedSettings()
{
    // Later settings land in Qt's test location, never in the user's own.
    setUserSettingsPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

} // namespace plovermantle::test
