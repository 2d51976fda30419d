#pragma once

// Files the benchmarks start from. A benchmark whose files cannot be made
// would measure nothing, so every failure here stops the program.

#include "parsers/PlistNode.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>
#include <initializer_list>

namespace plovermantle::bench {

// Writes `bytes` to `path`, making its folder first.
inline void writeOrDie(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray readOrDie(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// A binary Safari "Bookmarks.plist" holding only empty top-level lists of
// the given titles.
inline QByteArray emptySafariBookmarks(std::initializer_list<const char *> titles)
{
    PlistNode root = PlistNode::dict();
    PlistNode children = PlistNode::array();
    for (const char *title : titles) {
        PlistNode entry = PlistNode::dict();
        entry.ref().setText("Title", QString::fromLatin1(title));
        entry.ref().setText("WebBookmarkType", QStringLiteral("WebBookmarkTypeList"));
        entry.ref().set("Children", PlistNode::array());
        children.ref().append(std::move(entry));
    }
    root.ref().set("Children", std::move(children));
    return root.toBinary();
}

} // namespace plovermantle::bench
