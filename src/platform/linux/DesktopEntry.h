#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace plovermantle {

// The keys of a freedesktop desktop entry's "[Desktop Entry]" group that tell
// which program it starts and with which icon.
struct DesktopEntry {
    // The program its Exec line starts, as written there (a name or a path);
    // empty when it has no Exec line.
    QString program;
    QString icon;
    // Hidden=true: the entry counts as deleted.
    bool hidden = false;

    // None when the file cannot be read or has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> read(const QString &path);

    // The program an Exec value starts: its first word, unquoted, after an
    // `env NAME=value ...` prefix.
    static QString programOfExec(const QString &exec);
};

} // namespace plovermantle
