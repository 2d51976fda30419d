/*
 * Encodes bookmark records as compact JSON and decodes them back, one at a time or as a whole
 * observed state keyed by hub id. Encoding writes the text by hand, with members in a fixed order
 * and absent optional ones left out. Decoding parses with nlohmann::json and then checks each
 * member. Every parse or shape problem becomes one Error kind, so callers catch a single type.
 */
#include "models/BookmarkNodeRecord.h"

#include "base/Error.h"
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

// Strings as UTF-8 with escapes for quotes, backslashes and control
// characters only.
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
    // Copies the run after the last escaped byte, or the whole text when no byte was escaped.
    out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out += '"';
}

void appendString(QByteArray &out, const QString &text)
{
    appendString(out, QByteArrayView(text.toUtf8()));
}

void appendRecord(QByteArray &out, const BookmarkNodeRecord &record)
{
    // Members go in name order (id, index, parentId, title, type, url). A present index of 0 is
    // still written, since only an absent index is left out.
    out += "{\"id\":";
    appendString(out, record.id);
    if (record.index) {
        out += ",\"index\":";
        out += QByteArray::number(*record.index);
    }
    if (record.parentId) {
        out += ",\"parentId\":";
        appendString(out, *record.parentId);
    }
    out += ",\"title\":";
    appendString(out, record.title);
    out += record.type == BookmarkType::folder ? ",\"type\":\"folder\"" : ",\"type\":\"leaf\"";
    if (record.url) {
        out += ",\"url\":";
        appendString(out, *record.url);
    }
    out += '}';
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

BookmarkNodeRecord BookmarkNodeRecord::from(const BookmarkNode &node)
{
    // The node's int index always becomes a present index, so a record made from a node always
    // encodes one.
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

ObservedState decodeObservedState(const QByteArray &text)
{
    const json object = parse(text);
    if (!object.is_object())
        throw decodeError(QStringLiteral("the observed state is not an object"));
    ObservedState state;
    state.reserve(qsizetype(object.size()));
    // A member that fails to decode throws, so no partial state is returned.
    for (auto it = object.begin(); it != object.end(); ++it)
        state.insert(qtext(it.key()), fromJson(it.value()));
    return state;
}

} // namespace plovermantle
