#pragma once

#include "models/BookmarkNode.h"
#include "parsers/PlistNode.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// Builders of Safari bookmark files and readers of what the writer made.
namespace plovermantle::test::safari {

// A dictionary built key by key.
class Dict {
public:
    Dict() : m_node(PlistNode::dict()) {}
    Dict &&with(const char *key, PlistNode value) &&;
    Dict &&with(const char *key, const QString &value) &&;
    operator PlistNode() && { return std::move(m_node); }

private:
    PlistNode m_node;
};

template <typename... Items>
PlistNode list(Items &&...items)
{
    PlistNode array = PlistNode::array();
    (array.ref().append(std::forward<Items>(items)), ...);
    return array;
}

// Entries as Safari writes them.
PlistNode bookmark(const QString &title, const QString &url, const QString &uuid);
PlistNode folder(const QString &title, const QString &uuid, PlistNode children);
// A root dictionary holding these top-level entries.
PlistNode root(PlistNode children);
// Writes a binary property list.
void save(const QString &path, const PlistNode &tree);

// A detached record as the reader gives it (mtime the epoch).
BookmarkNode record(const QString &id, const QString &title, const std::optional<QString> &url, int index,
                    const std::optional<QString> &parentId = std::nullopt);
BookmarkNode folderRecord(const QString &id, const QString &title, int index,
                          const std::optional<QString> &parentId = std::nullopt);

// A binary property list byte by byte, for what no writer makes: its
// objects in order, each referring to others by their position.
QByteArray binaryList(const std::vector<QByteArray> &objects, quint64 rootObject = 0);
QByteArray arrayObject(const std::vector<quint32> &references);
QByteArray dictObject(const std::vector<quint32> &keys, const std::vector<quint32> &values);
// ASCII when the text is plain ASCII without U+0000, else UTF-16.
QByteArray stringObject(const QString &text);

// Arrays in arrays, `depth` of them, as an XML and as a binary property list.
QByteArray nestedXml(int depth);
QByteArray nestedBinary(int depth);

// Bytes that no reader of property lists may take: no property list at all,
// truncated ones, and hostile ones that nest beyond the limit, point outside
// themselves or back into themselves, or expand beyond reason.
struct BadPlist {
    const char *name;
    std::function<QByteArray()> bytes;
    friend void PrintTo(const BadPlist &c, std::ostream *os) { *os << c.name; }
};
std::vector<BadPlist> badPlists();

// Python's plistlib, or nothing when python3 is not installed.
bool pythonAvailable();
// The file as plistlib reads it: {"binary": bool, "root": tree}.
QJsonObject pythonDump(const QString &path);
// The file rewritten by plistlib as a binary property list at `target`.
void pythonToBinary(const QString &source, const QString &target);

// The first top-level entry of a dumped tree with this title.
QJsonObject topLevelEntry(const QJsonObject &dump, const QString &title);

// The entries below a dumped folder, one line each, indented by depth:
// Title (or the "URIDictionary" title), <URLString> when present, [WebBookmarkUUID] when `withUuids`.
std::vector<std::string> outline(const QJsonObject &folder, bool withUuids = true);

// The same lines for the tree a hub's nodes of one root make, in index order.
std::vector<std::string> outline(const std::vector<BookmarkNode> &nodes, const QString &prefix);

// Hub records of set "SET" made from detached records.
std::vector<BookmarkNode> inHub(std::vector<BookmarkNode> nodes);

// What a read of a file written from these hub nodes gives: path ids, the
// roots in order, pre-order, positions among siblings, no "synced".
std::vector<BookmarkNode> readForm(const std::vector<BookmarkNode> &hubNodes);

// One line per record, so a failure shows which record differs.
std::vector<std::string> describe(const std::vector<BookmarkNode> &nodes);

} // namespace plovermantle::test::safari
