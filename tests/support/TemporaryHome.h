#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace plovermantle::test {

// Points HOME at a fresh folder and the XDG application folders into it
// (XDG_DATA_HOME at its ".local/share", XDG_DATA_DIRS at its "usr/share")
// while alive; restores the environment afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }
    // Absolute path of `relative` under the home folder.
    QString filePath(const QString &relative) const;
    // Creates the folder `relative` (and its parents); returns its path.
    QString makeFolder(const QString &relative) const;
    // Writes a file (creating its folder); returns its path.
    QString writeFile(const QString &relative, const QByteArray &content) const;

    QString systemApplications() const { return filePath(QStringLiteral("usr/share/applications")); }
    QString userApplications() const { return filePath(QStringLiteral(".local/share/applications")); }
    // Writes a desktop entry into an applications folder; returns its path.
    QString addDesktopEntry(const QString &folder, const QString &fileName, const QString &exec,
                            const QString &icon = {}) const;

private:
    struct Saved {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };
    void set(const QByteArray &name, const QByteArray *value);

    QTemporaryDir m_dir;
    std::vector<Saved> m_saved;
};

} // namespace plovermantle::test
