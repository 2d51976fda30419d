#pragma once

#include "../state/HubStateFixture.h"
#include "sync/SyncTrigger.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace plovermantle::test {

inline const QString kBrave = QStringLiteral("com.brave.Browser");
inline const QString kSafari = QStringLiteral("com.apple.Safari");

// Counts the passes the tray forces; it forces them with no paths, at once.
struct CountingTrigger : SyncTrigger {
    void triggerSync(const QStringList &changedPaths, bool forceImmediate) override
    {
        EXPECT_TRUE(changedPaths.isEmpty());
        EXPECT_TRUE(forceImmediate);
        ++forcedPasses;
    }
    int forcedPasses = 0;
};

// Installs a browser through a desktop entry starting `program`, whose icon is
// a plain red image in the home folder.
inline void installBrowser(const TemporaryHome &home, const QString &program)
{
    const QString iconPath = home.filePath(QStringLiteral("icons/") + program + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(iconPath).path());
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(iconPath));
    home.addDesktopEntry(home.systemApplications(), program + QStringLiteral(".desktop"),
                         QStringLiteral("/usr/bin/") + program + QStringLiteral(" %U"), iconPath);
}

// Whether the picture is drawn in shades of grey at `point`.
inline bool isGrey(const QImage &image, const QPoint &point)
{
    const QColor colour = image.pixelColor(point);
    return colour.red() == colour.green() && colour.green() == colour.blue();
}

// A state test that also owns profile configurations of any browser name.
class TrayStateTest : public HubStateTest {
protected:
    BrowserConfigPtr addProfile(const QString &browserName, const QString &bundleId, const QString &profileName,
                                bool enabled = false, std::optional<QString> setId = std::nullopt)
    {
        BrowserConfigPtr config = addConfig(bundleId, profileName, enabled, std::move(setId));
        config->browserName = browserName;
        return config;
    }

    void selectSets(const QList<ProfileSet> &sets, std::optional<QString> selected)
    {
        model.setProfileSets(sets);
        model.setSelectedProfileSetId(std::move(selected));
    }
};

} // namespace plovermantle::test
