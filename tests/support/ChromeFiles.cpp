/*
 * Builds Chrome-style bookmark files as JSON for tests and reads them back as flat lines. Guids
 * and dates are fixed, so the same input always gives the same bytes. Hub nodes are made in set
 * "SET", with their ids and parent ids prefixed by "SET:". shapes() turns nodes back into Shape
 * values that keep only what a comparison should see, and PrintTo lets googletest show them.
 */
#include "ChromeFiles.h"

#include "models/Identifiers.h"

#include <QJsonDocument>

#include <ostream>

namespace plovermantle::test::chrome {

namespace {

QString guidFor(const QString &id)
{
    // The id's integer value is padded to twelve digits, so "42" gives
    // 00000000-0000-4000-8000-000000000042. An id that is not a number reads as 0.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(id.toInt(), 12, 10, QLatin1Char('0'));
}

QJsonObject root(const QString &id, const QString &name, const QJsonArray &children)
{
    // A root is a folder whose date_modified is "0" instead of the folder's fixed date.
    QJsonObject object = folder(id, name, children);
    object["date_modified"] = "0";
    return object;
}

} // namespace

QJsonObject leaf(const QString &id, const QString &name, const QString &url)
{
    return {{"id", id},           {"guid", guidFor(id)}, {"name", name},
            {"type", "url"},      {"url", url},          {"date_added", "13350000000000000"},
            {"date_last_used", "0"}, {"meta_info", QJsonObject{{"power_bookmark_meta", ""}}}};
}

QJsonObject folder(const QString &id, const QString &name, const QJsonArray &children)
{
    return {{"id", id},         {"guid", guidFor(id)},   {"name", name},
            {"type", "folder"}, {"children", children},  {"date_added", "13350000000000000"},
            {"date_modified", "13350000000000000"}};
}

QByteArray file(const QJsonArray &bar, const QJsonArray &other, const QJsonArray &synced)
{
    const QJsonObject roots{{"bookmark_bar", root("1", "Bookmarks bar", bar)},
                            {"other", root("2", "Other bookmarks", other)},
                            {"synced", root("3", "Mobile bookmarks", synced)}};
    return QJsonDocument(QJsonObject{{"checksum", "0123456789abcdef0123456789abcdef"},
                                     {"roots", roots},
                                     {"version", 1}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject roots(const QByteArray &file)
{
    // Bytes that are not a JSON object give an empty object, and so empty roots.
    return QJsonDocument::fromJson(file).object()["roots"].toObject();
}

namespace {

void addEntryLines(const QJsonArray &children, const QString &parent, QStringList &into)
{
    // Walks depth first: each entry's line, "parent > id guid name url", comes before its
    // children's lines, which name it as their parent. A folder's url field is empty, and a leaf
    // has no children to visit.
    for (const QJsonValue &value : children) {
        const QJsonObject entry = value.toObject();
        const QString id = entry["id"].toString();
        into << QStringLiteral("%1 > %2 %3 %4 %5")
                    .arg(parent, id, entry["guid"].toString(), entry["name"].toString(), entry["url"].toString());
        addEntryLines(entry["children"].toArray(), id, into);
    }
}

} // namespace

QStringList entryLines(const QByteArray &file)
{
    QStringList lines;
    const QJsonObject all = roots(file);
    // Roots are walked in this fixed order. Their own entries are not listed; they appear only as
    // the parent of their top-level children.
    for (const char *key : {"bookmark_bar", "other", "synced"}) {
        const QJsonObject root = all[key].toObject();
        addEntryLines(root["children"].toArray(), root["id"].toString(), lines);
    }
    return lines;
}

BookmarkNode hubNode(const QString &id, const QString &title, const std::optional<QString> &url,
                     const std::optional<QString> &parent, int index)
{
    BookmarkNode node;
    node.id = "SET:" + id;
    node.title = title;
    node.url = url;
    // A present url makes a leaf and no url a folder. The time is fixed so that equal nodes
    // compare equal.
    node.type = url ? BookmarkType::leaf : BookmarkType::folder;
    if (parent)
        node.parentId = "SET:" + *parent;
    node.mtime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    node.profileSetId = "SET";
    node.index = index;
    return node;
}

std::vector<BookmarkNode> asHubNodes(const std::vector<BookmarkNode> &read)
{
    // Copies the parsed nodes, then prefixes ids and parent ids and sets the set id. Title, url,
    // type, time and index stay as read.
    std::vector<BookmarkNode> nodes = read;
    for (BookmarkNode &node : nodes) {
        node.id = "SET:" + node.id;
        if (node.parentId)
            node.parentId = "SET:" + *node.parentId;
        node.profileSetId = "SET";
    }
    return nodes;
}

void PrintTo(const Shape &s, std::ostream *os)
{
    *os << s.id.toStdString() << " \"" << s.title.toStdString() << "\" "
        << (s.url ? s.url->toStdString() : "-") << (s.type == BookmarkType::folder ? " folder" : " leaf")
        << " parent=" << (s.parentId ? s.parentId->toStdString() : "-") << " index=" << s.index;
}

std::vector<Shape> shapes(const std::vector<BookmarkNode> &nodes)
{
    std::vector<Shape> result;
    for (const BookmarkNode &node : nodes)
        result.push_back({stripProfileSetPrefix(node.id), node.title, node.url, node.type,
                          node.parentId ? std::optional(stripProfileSetPrefix(*node.parentId)) : std::nullopt,
                          node.index});
    return result;
}

} // namespace plovermantle::test::chrome
