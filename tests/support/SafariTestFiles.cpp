/*
 * Builds Safari bookmark property lists for tests, both through PlistNode and byte by byte for
 * binary files no writer would make, and turns trees and hub records into comparable lines. The
 * Dict, bookmark, folder and root builders yield PlistNode trees that save writes as binary.
 * binaryList, arrayObject, dictObject and stringObject assemble the binary format directly, with
 * objects referring to one another by position, and badPlists uses them for malformed inputs.
 * python3 running plist_tool.py gives a second reading of written files. The hub helpers group
 * records by parent, order them by index and flatten them as a read of the file would.
 */
#include "SafariTestFiles.h"

#include "TestSupport.h"

#include "models/Identifiers.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>

namespace plovermantle::test::safari {

// Callable only on a temporary, so a chain like Dict().with(...).with(...) moves one node along
// without copying; the rvalue conversion then hands it over as a PlistNode.
Dict &&Dict::with(const char *key, PlistNode value) &&
{
    m_node.ref().set(key, std::move(value));
    return std::move(*this);
}

Dict &&Dict::with(const char *key, const QString &value) &&
{
    m_node.ref().setText(key, value);
    return std::move(*this);
}

// The title sits under "URIDictionary", not at the top level, which is where outline() looks for a
// leaf's title.
PlistNode bookmark(const QString &title, const QString &url, const QString &uuid)
{
    return Dict()
        .with("URIDictionary", Dict().with("title", title))
        .with("URLString", url)
        .with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf"))
        .with("WebBookmarkUUID", uuid);
}

PlistNode folder(const QString &title, const QString &uuid, PlistNode children)
{
    return Dict()
        .with("Children", std::move(children))
        .with("Title", title)
        .with("WebBookmarkType", QStringLiteral("WebBookmarkTypeList"))
        .with("WebBookmarkUUID", uuid);
}

// The root carries an empty title and the fixed UUID below, whatever its children.
PlistNode root(PlistNode children)
{
    return Dict()
        .with("Children", std::move(children))
        .with("Title", QString())
        .with("WebBookmarkType", QStringLiteral("WebBookmarkTypeList"))
        .with("WebBookmarkUUID", QStringLiteral("00000000-0000-4000-8000-000000000000"));
}

void save(const QString &path, const PlistNode &tree)
{
    writeFile(path, tree.toBinary());
}

BookmarkNode record(const QString &id, const QString &title, const std::optional<QString> &url, int index,
                    const std::optional<QString> &parentId)
{
    // Every record gets the epoch as its time, so records built here compare equal to the ones
    // readForm resets the same way.
    return BookmarkNode{id, title, url, BookmarkType::leaf, parentId, QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                        std::nullopt, index};
}

BookmarkNode folderRecord(const QString &id, const QString &title, int index, const std::optional<QString> &parentId)
{
    BookmarkNode node = record(id, title, std::nullopt, index, parentId);
    node.type = BookmarkType::folder;
    return node;
}

namespace {

// An object's marker: its kind, and its count inline or as an integer after it.
QByteArray marker(int kind, qsizetype count)
{
    // The kind goes in the high four bits and a count below 15 in the low four, so an array of 3
    // references starts with 0xA3. From 15 up, the low bits are 0xF and a two-byte big-endian
    // integer object follows: 20 becomes 0xAF 0x11 0x00 0x14. Counts must fit in 16 bits.
    if (count < 15)
        return QByteArray(1, char(kind << 4 | int(count)));
    const quint16 big = qToBigEndian(quint16(count));
    return QByteArray(1, char(kind << 4 | 0xF)) + char(0x11) + QByteArray(reinterpret_cast<const char *>(&big), 2);
}

void appendReferences(QByteArray &object, const std::vector<quint32> &references)
{
    // Each reference and each offset is four big-endian bytes, matching the sizes written into the
    // trailer.
    for (quint32 reference : references) {
        const quint32 big = qToBigEndian(reference);
        object.append(reinterpret_cast<const char *>(&big), 4);
    }
}

} // namespace

QByteArray binaryList(const std::vector<QByteArray> &objects, quint64 rootObject)
{
    QByteArray bytes("bplist00");
    std::vector<quint32> offsets;
    for (const QByteArray &object : objects) {
        // Offsets are byte positions from the start of the file, counting the 8-byte header.
        offsets.push_back(quint32(bytes.size()));
        bytes += object;
    }
    const quint64 tableOffset = quint64(bytes.size());
    appendReferences(bytes, offsets);
    // The 32-byte trailer holds six zero bytes, offset size 4 and reference size 4, then the
    // object count, the root object and the offset table's position as 8-byte big-endian numbers.
    // One empty array gives the 8-byte header, the array's 1 byte at offset 8, the table at 9, and
    // 45 bytes in all.
    bytes.append(6, '\0');
    bytes.append(char(4)).append(char(4));
    for (quint64 value : {quint64(objects.size()), rootObject, tableOffset}) {
        const quint64 big = qToBigEndian(value);
        bytes.append(reinterpret_cast<const char *>(&big), 8);
    }
    return bytes;
}

QByteArray arrayObject(const std::vector<quint32> &references)
{
    QByteArray object = marker(0xA, qsizetype(references.size()));
    appendReferences(object, references);
    return object;
}

QByteArray dictObject(const std::vector<quint32> &keys, const std::vector<quint32> &values)
{
    QByteArray object = marker(0xD, qsizetype(keys.size()));
    appendReferences(object, keys);
    appendReferences(object, values);
    return object;
}

QByteArray stringObject(const QString &text)
{
    // A NUL or any character from U+0080 up sends the text to the UTF-16 form. Its count is in
    // UTF-16 code units, which is what QString::size() counts.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0 && c.unicode() < 0x80; });
    if (ascii)
        return marker(0x5, text.size()) + text.toLatin1();
    QByteArray object = marker(0x6, text.size());
    for (const QChar c : text) {
        const quint16 big = qToBigEndian(c.unicode());
        object.append(reinterpret_cast<const char *>(&big), 2);
    }
    return object;
}

QByteArray nestedBinary(int depth)
{
    std::vector<QByteArray> objects;
    // Object i holds one reference to object i + 1 and the last object is an empty array, so depth
    // 3 gives [[[]]] as objects 0, 1 and 2, with object 0 as the root. A depth of 1 or less gives
    // one empty array.
    for (int i = 0; i + 1 < depth; ++i)
        objects.push_back(arrayObject({quint32(i + 1)}));
    objects.push_back(arrayObject({}));
    return binaryList(objects);
}

QByteArray nestedXml(int depth)
{
    // All opening tags come before all closing ones, so the text is well formed at any depth and
    // only its nesting can make it bad.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
        + QByteArray("</array>").repeated(depth) + "</plist>\n";
}

std::vector<BadPlist> badPlists()
{
    // Each case is a function, so data files are read and large inputs built only when that case
    // runs. In the loop case objects 0 and 1 refer to each other; the outside case refers to
    // object 7 in a list of one object.
    return {
        BadPlist{"empty", [] { return QByteArray(); }},
        BadPlist{"text", [] { return QByteArray("These are not bookmarks."); }},
        BadPlist{"json", [] { return QByteArray(R"({"Children": []})"); }},
        BadPlist{"truncatedBinary", [] { return PlistNode::load(test::dataPath("safari/Bookmarks.plist")).toBinary().chopped(40); }},
        BadPlist{"truncatedXml", [] { return test::readFile(test::dataPath("safari/Bookmarks.plist")).chopped(300); }},
        BadPlist{"xmlTooDeep", [] { return nestedXml(PlistNode::kMaxDepth + 1); }},
        BadPlist{"xmlFarTooDeep", [] { return nestedXml(200000); }},
        BadPlist{"binaryTooDeep", [] { return nestedBinary(PlistNode::kMaxDepth + 1); }},
        BadPlist{"binaryFarTooDeep", [] { return nestedBinary(200000); }},
        BadPlist{"binaryLoop", [] { return binaryList({arrayObject({1}), arrayObject({0})}); }},
        BadPlist{"binaryReferenceOutside", [] { return binaryList({arrayObject({7})}); }},
        BadPlist{"binaryOffsetOutside", [] {
            QByteArray bytes = binaryList({arrayObject({})});
            // With one empty array the file is 45 bytes, and the offset table's four bytes sit
            // just before the 32-byte trailer. This sets the last of those bytes, so the array's
            // offset becomes 0x7f, 127, past the end of the file.
            bytes[bytes.size() - 32 - 1] = char(0x7f);
            return bytes;
        }},
        BadPlist{"binaryExpandsBeyondReason", [] {
            // Each array holds the next one twice: 2^60 nodes once expanded.
            std::vector<QByteArray> objects;
            // Objects 0 to 59 each hold two references to the next, and object 60 is empty: 61
            // objects in the file expand to 2^60 leaves.
            for (quint32 i = 0; i < 60; ++i)
                objects.push_back(arrayObject({i + 1, i + 1}));
            objects.push_back(arrayObject({}));
            return binaryList(objects);
        }}
    };
}

bool pythonAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

namespace {

// Runs plist_tool.py under python3 with the given arguments and returns its standard output. A
// 60-second timeout, a crash or a nonzero exit throws with whatever the tool wrote to standard
// error.
QByteArray runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{scriptPath(QStringLiteral("plist_tool.py"))} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("plistlib failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

} // namespace

QJsonObject pythonDump(const QString &path)
{
    return QJsonDocument::fromJson(runTool({QStringLiteral("dump"), path})).object();
}

void pythonToBinary(const QString &source, const QString &target)
{
    runTool({QStringLiteral("binary"), source, target});
}

QJsonObject topLevelEntry(const QJsonObject &dump, const QString &title)
{
    // The dump's "root" dictionary holds the top level under "Children". When no entry has the
    // title, an empty object comes back.
    for (const QJsonValue &entry : dump.value("root").toObject().value("Children").toArray()) {
        if (entry.toObject().value("Title").toString() == title)
            return entry.toObject();
    }
    return {};
}

} // namespace plovermantle::test::safari

namespace plovermantle::test::safari {

namespace {

void outlineInto(const QJsonObject &folder, int depth, bool withUuids, std::vector<std::string> &lines)
{
    for (const QJsonValue &value : folder.value("Children").toArray()) {
        const QJsonObject entry = value.toObject();
        // Leaves keep their title in "URIDictionary", folders in "Title".
        const QJsonValue title = entry.contains("Title") ? entry.value("Title")
                                                         : entry.value("URIDictionary").toObject().value("title");
        QString line = QString(depth * 2, QLatin1Char(' ')) + title.toString();
        if (entry.contains("URLString"))
            line += QStringLiteral(" <%1>").arg(entry.value("URLString").toString());
        if (withUuids)
            line += QStringLiteral(" [%1]").arg(entry.value("WebBookmarkUUID").toString());
        lines.push_back(line.toStdString());
        // Leaves have no "Children", so the recursion adds nothing for them.
        outlineInto(entry, depth + 1, withUuids, lines);
    }
}

// Children of each parent (path ids; top level under the root prefix), by index.
QHash<QString, std::vector<BookmarkNode>> childrenByParent(const std::vector<BookmarkNode> &hubNodes)
{
    QHash<QString, std::vector<BookmarkNode>> children;
    for (BookmarkNode node : hubNodes) {
        // Ids and parents both pass through stripProfileSetPrefix, so keys and node ids here are
        // in the same form.
        node.id = stripProfileSetPrefix(node.id);
        if (node.parentId)
            node.parentId = stripProfileSetPrefix(*node.parentId);
        // Top-level nodes have no parent and are keyed by their id up to the first colon, so an id
        // "bar:3" with no parent lands under "bar".
        const QString key = node.parentId.value_or(node.id.section(QLatin1Char(':'), 0, 0));
        children[key].push_back(node);
    }
    for (auto &siblings : children) {
        // The sort is stable, so siblings with equal index keep the order they came in.
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const BookmarkNode &a, const BookmarkNode &b) { return a.index < b.index; });
    }
    return children;
}

void readFormInto(const QHash<QString, std::vector<BookmarkNode>> &children, const QString &parent,
                  std::vector<BookmarkNode> &result)
{
    int position = 0;
    for (BookmarkNode node : children.value(parent)) {
        // Positions are renumbered from 0 in sorted order, so indexes 2, 5 and 9 become 0, 1 and
        // 2. The time and profile set are reset to what a read gives.
        node.index = position++;
        node.mtime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        node.profileSetId.reset();
        result.push_back(node);
        // Each node's children follow it at once, giving pre-order.
        readFormInto(children, node.id, result);
    }
}

void outlineInto(const QHash<QString, std::vector<BookmarkNode>> &children, const QString &parent, int depth,
                 std::vector<std::string> &lines)
{
    // Lines take the same form as the JSON outline without UUIDs, so the two can be compared.
    for (const BookmarkNode &node : children.value(parent)) {
        QString line = QString(depth * 2, QLatin1Char(' ')) + node.title;
        if (node.url)
            line += QStringLiteral(" <%1>").arg(*node.url);
        lines.push_back(line.toStdString());
        outlineInto(children, node.id, depth + 1, lines);
    }
}

} // namespace

std::vector<std::string> outline(const QJsonObject &folder, bool withUuids)
{
    std::vector<std::string> lines;
    outlineInto(folder, 0, withUuids, lines);
    return lines;
}

std::vector<std::string> outline(const std::vector<BookmarkNode> &nodes, const QString &prefix)
{
    std::vector<std::string> lines;
    // The prefix selects which root's children are outlined; an unknown one gives no lines.
    outlineInto(childrenByParent(nodes), prefix, 0, lines);
    return lines;
}

std::vector<BookmarkNode> inHub(std::vector<BookmarkNode> nodes)
{
    for (BookmarkNode &node : nodes) {
        // The id and the parent gain the same prefix, so parent links still match.
        node.id = QStringLiteral("SET:") + node.id;
        if (node.parentId)
            node.parentId = QStringLiteral("SET:") + *node.parentId;
        node.profileSetId = QStringLiteral("SET");
    }
    return nodes;
}

std::vector<BookmarkNode> readForm(const std::vector<BookmarkNode> &hubNodes)
{
    const auto children = childrenByParent(hubNodes);
    std::vector<BookmarkNode> result;
    // Only the bar and other roots are walked, bar first; nodes under any other parent key are
    // left out.
    readFormInto(children, kBookmarkBarRoot, result);
    readFormInto(children, kOtherRoot, result);
    return result;
}

std::vector<std::string> describe(const std::vector<BookmarkNode> &nodes)
{
    std::vector<std::string> lines;
    for (const BookmarkNode &node : nodes) {
        // An absent url or parent shows as "-" and the time is in ISO form, so every field of a
        // differing record is visible.
        lines.push_back(QStringLiteral("%1 | %2 | %3 | %4 | parent %5 | index %6 | %7")
                            .arg(node.id, node.title, node.url.value_or(QStringLiteral("-")),
                                 node.type == BookmarkType::folder ? QStringLiteral("folder") : QStringLiteral("leaf"),
                                 node.parentId.value_or(QStringLiteral("-")), QString::number(node.index),
                                 node.mtime.toString(Qt::ISODate))
                            .toStdString());
    }
    return lines;
}

} // namespace plovermantle::test::safari
