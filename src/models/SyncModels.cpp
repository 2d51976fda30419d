/*
 * Writes and reads the JSON of bookmark records and observed states, and converts BookmarkType to
 * and from its text. Records and nodes go through one field-level writer, so a node is encoded
 * without first making a record. Whole states are written with members sorted by UTF-8 name. They
 * are decoded with nlohmann::json and checked member by member, and every decoding problem throws
 * the same record Error.
 */
#include "models/SyncModels.h"

#include "core/Error.h"
#include "models/BookmarkNode.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <vector>

namespace plovermantle {

using nlohmann::json;

namespace {

QString qtext(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Error decodeError(const QString &what)
{
    return Error(QStringLiteral("record"), 1, QStringLiteral("Could not decode bookmark record: %1").arg(what));
}

// JSON text exactly as the stored states have always been written: members
// in the byte order of their UTF-8 names, strings as UTF-8 with escapes for
// quotes, backslashes and control characters only.
void appendString(QByteArray &out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype plainFrom = 0;
    // Bytes of 0x20 and above, other than quote and backslash, are copied in runs, so the UTF-8
    // sequences of non-ASCII characters pass through unescaped.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = uchar(utf8[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(utf8.constData() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out += '"';
}

void appendString(QByteArray &out, const QString &text)
{
    appendString(out, QByteArrayView(text.toUtf8()));
}

// Takes a record's fields, so that nodes are written without copying them.
void appendRecord(QByteArray &out, const QString &id, std::optional<int> index,
                  const std::optional<QString> &parentId, const QString &title, BookmarkType type,
                  const std::optional<QString> &url)
{
    // Members go in name order (id, index, parentId, title, type, url). A present index of 0 is
    // still written, since only an absent index is left out.
    out += "{\"id\":";
    appendString(out, id);
    if (index) {
        out += ",\"index\":";
        out += QByteArray::number(*index);
    }
    if (parentId) {
        out += ",\"parentId\":";
        appendString(out, *parentId);
    }
    out += ",\"title\":";
    appendString(out, title);
    out += type == BookmarkType::folder ? ",\"type\":\"folder\"" : ",\"type\":\"leaf\"";
    if (url) {
        out += ",\"url\":";
        appendString(out, *url);
    }
    out += '}';
}

void appendRecord(QByteArray &out, const BookmarkNodeRecord &record)
{
    appendRecord(out, record.id, record.index, record.parentId, record.title, record.type, record.url);
}

void appendRecord(QByteArray &out, const BookmarkNode &node)
{
    // A node's int index is always present, so a node always encodes an index.
    appendRecord(out, node.id, node.index, node.parentId, node.title, node.type, node.url);
}

QString requiredText(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw decodeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    if (!it->is_string())
        throw decodeError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return qtext(it->get_ref<const std::string &>());
}

std::optional<QString> optionalText(const json &object, const char *key)
{
    const auto it = object.find(key);
    // A null member counts as absent, just like a missing one.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw decodeError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return qtext(it->get_ref<const std::string &>());
}

std::optional<int> optionalIndex(const json &object)
{
    const auto it = object.find("index");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // An integer outside int's range falls through to the error.
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return int(value);
    } else if (it->is_number_float()) {
        const double value = it->get<double>();
        if (value == double(int(value)))
            return int(value);
    }
    throw decodeError(QStringLiteral("\"index\" is not an integer"));
}

BookmarkNodeRecord fromJson(const json &object)
{
    if (!object.is_object())
        throw decodeError(QStringLiteral("not an object"));
    BookmarkNodeRecord record;
    // Required members are checked in this order, so the first missing or mistyped one names the
    // error. Members not read here are ignored.
    record.id = requiredText(object, "id");
    record.title = requiredText(object, "title");
    const auto type = bookmarkTypeFromText(requiredText(object, "type"));
    if (!type)
        throw decodeError(QStringLiteral("\"type\" is neither \"folder\" nor \"leaf\""));
    record.type = *type;
    record.url = optionalText(object, "url");
    record.parentId = optionalText(object, "parentId");
    record.index = optionalIndex(object);
    return record;
}

json parse(const QByteArray &text)
{
    try {
        // Any nlohmann exception, such as a syntax error, is rethrown as the record Error.
        return json::parse(text.constBegin(), text.constEnd());
    } catch (const json::exception &e) {
        throw decodeError(QString::fromUtf8(e.what()));
    }
}

} // namespace

QString bookmarkTypeText(BookmarkType type)
{
    // Every type but folder writes as "leaf".
    return type == BookmarkType::folder ? QStringLiteral("folder") : QStringLiteral("leaf");
}

std::optional<BookmarkType> bookmarkTypeFromText(const QString &text)
{
    if (text == QLatin1String("folder"))
        return BookmarkType::folder;
    if (text == QLatin1String("leaf"))
        return BookmarkType::leaf;
    return std::nullopt;
}

BookmarkNodeRecord BookmarkNodeRecord::from(const BookmarkNode &node)
{
    // A node's set id and mtime are not part of a record.
    return {node.id, node.title, node.url, node.type, node.parentId, node.index};
}

QByteArray encodeRecord(const BookmarkNodeRecord &record)
{
    QByteArray out;
    appendRecord(out, record);
    return out;
}

BookmarkNodeRecord decodeRecord(const QByteArray &json)
{
    return fromJson(parse(json));
}

namespace {

// Members are records or nodes, written as records.
template<class Map>
QByteArray encodeMembers(const Map &map)
{
    struct Member {
        QByteArray name;
        const typename Map::mapped_type *value;
    };
    std::vector<Member> members;
    members.reserve(size_t(map.size()));
    // Names are turned into UTF-8 once here, not in every comparison of the sort.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        members.push_back({it.key().toUtf8(), &it.value()});
    // The sort is stable, so names equal in UTF-8 keep their hash order, and the skip below keeps
    // whichever came last.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member &a, const Member &b) { return a.name < b.name; });

    QByteArray out;
    // Room for typical records; the text is kept, so the rest is given back.
    out.reserve(qsizetype(members.size()) * 400);
    out += '{';
    for (size_t i = 0; i < members.size(); ++i) {
        // Ids that give the same UTF-8 (unpaired surrogates) make one member: the last.
        if (i + 1 < members.size() && members[i + 1].name == members[i].name)
            continue;
        // Anything past the opening brace means a member was already written, so a comma goes
        // first; an empty map gives "{}".
        if (out.size() > 1)
            out += ',';
        appendString(out, QByteArrayView(members[i].name));
        out += ':';
        appendRecord(out, *members[i].value);
    }
    out += '}';
    out.squeeze();
    return out;
}

} // namespace

QByteArray encodeObservedState(const ObservedState &state)
{
    // Nodes and records share one encoder, so a map of nodes and the records made from them by
    // from() give the same text.
    return encodeMembers(state);
}

QByteArray encodeObservedNodes(const QHash<QString, BookmarkNode> &nodes)
{
    return encodeMembers(nodes);
}

ObservedState decodeObservedState(const QByteArray &text)
{
    const json object = parse(text);
    if (!object.is_object())
        throw decodeError(QStringLiteral("the observed state is not an object"));
    ObservedState state;
    // Reserved to the member count, so inserting never rehashes.
    state.reserve(qsizetype(object.size()));
    // Any member that fails to decode throws, so no partial state comes back.
    for (auto it = object.begin(); it != object.end(); ++it)
        state.insert(qtext(it.key()), fromJson(it.value()));
    return state;
}

} // namespace plovermantle
