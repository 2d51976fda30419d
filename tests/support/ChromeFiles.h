#pragma once

#include "models/BookmarkNode.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

// Small Chrome-family "Bookmarks" files and hub nodes for the parser tests.
namespace plovermantle::test::chrome {

// A bookmark or a folder entry as Chromium writes it; the "guid" is made
// from the id.
QJsonObject leaf(const QString &id, const QString &name, const QString &url);
QJsonObject folder(const QString &id, const QString &name, const QJsonArray &children = {});

// A whole file with the three roots (ids 1, 2, 3) and a "checksum".
QByteArray file(const QJsonArray &bar, const QJsonArray &other = {}, const QJsonArray &synced = {});

// The "roots" object of a file.
QJsonObject roots(const QByteArray &file);

// Every entry below the three roots, one line each, in file order:
// "<parent id> > <id> <guid> <name> <url>"; a root's children name the
// root's id.
QStringList entryLines(const QByteArray &file);

// A hub node of profile set "SET"; `parent` and `id` are path ids.
BookmarkNode hubNode(const QString &id, const QString &title, const std::optional<QString> &url,
                     const std::optional<QString> &parent, int index);

// The nodes as the hub holds them after reading a profile of set "SET".
std::vector<BookmarkNode> asHubNodes(const std::vector<BookmarkNode> &read);

// What a write followed by a read must give back: every field but mtime.
struct Shape {
    QString id;
    QString title;
    std::optional<QString> url;
    BookmarkType type;
    std::optional<QString> parentId;
    int index;
    bool operator==(const Shape &) const = default;
    friend void PrintTo(const Shape &s, std::ostream *os);
};
std::vector<Shape> shapes(const std::vector<BookmarkNode> &nodes);

} // namespace plovermantle::test::chrome
