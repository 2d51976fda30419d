/*
 * Points HOME and the XDG data variables at a fresh temporary folder while the object lives, and
 * lays out folders, files and desktop entries inside it. set() records each variable's prior state
 * before changing it. The destructor replays those records newest first, so a variable set twice
 * ends at the value it had before the first change. The path helpers all resolve against the
 * temporary folder.
 */
#include "TemporaryHome.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace plovermantle::test {

TemporaryHome::TemporaryHome()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
    const QByteArray home = QFile::encodeName(m_dir.path());
    // XDG_DATA_HOME is unset so that it falls back to $HOME/.local/share inside the new home.
    // XDG_DATA_DIRS points at the home's usr/share in place of the system folders.
    const QByteArray dataDirs = QFile::encodeName(filePath(QStringLiteral("usr/share")));
    set("HOME", &home);
    set("XDG_DATA_HOME", nullptr);
    set("XDG_DATA_DIRS", &dataDirs);
}

TemporaryHome::~TemporaryHome()
{
    // Going newest first makes the first saved state of a variable win when the same name was set
    // more than once.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        if (saved->wasSet)
            qputenv(saved->name.constData(), saved->value);
        else
            qunsetenv(saved->name.constData());
    }
}

void TemporaryHome::set(const QByteArray &name, const QByteArray *value)
{
    // wasSet is stored apart from the value because qgetenv returns an empty array both for an
    // unset variable and for one set empty.
    m_saved.push_back({name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

QString TemporaryHome::filePath(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QString TemporaryHome::makeFolder(const QString &relative) const
{
    const QString path = filePath(relative);
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create " + path.toStdString());
    return path;
}

QString TemporaryHome::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString path = filePath(relative);
    // The mkpath result is not checked; if the folder could not be made, test::writeFile throws.
    QDir().mkpath(QFileInfo(path).path());
    test::writeFile(path, content);
    return path;
}

QString TemporaryHome::addDesktopEntry(const QString &folder, const QString &fileName, const QString &exec,
                                       const QString &icon) const
{
    // Name= is the file name. For example, "a.desktop" with exec "a" and no icon gives "[Desktop
    // Entry]", "Type=Application", "Name=a.desktop" and "Exec=a" on separate lines.
    QByteArray content = "[Desktop Entry]\nType=Application\nName=" + fileName.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
    if (!icon.isEmpty())
        content += "Icon=" + icon.toUtf8() + "\n";
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(fileName);
    test::writeFile(path, content);
    return path;
}

} // namespace plovermantle::test
