#include "models/SyncModels.h"

#include "core/Error.h"
#include "models/BookmarkNode.h"

#include <nlohmann/json.hpp>

namespace plovermantle {

using nlohmann::json;

namespace {

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString qtext(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Error decodeError(const QString &what)
{
    return Error(QStringLiteral("record"), 1, QStringLiteral("Could not decode bookmark record: %1").arg(what));
}

json toJson(const BookmarkNodeRecord &record)
{
    json object = json::object();
    object["id"] = utf8(record.id);
    object["title"] = utf8(record.title);
    if (record.url)
        object["url"] = utf8(*record.url);
    object["type"] = utf8(bookmarkTypeText(record.type));
    if (record.parentId)
        object["parentId"] = utf8(*record.parentId);
    if (record.index)
        object["index"] = *record.index;
    return object;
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
        return json::parse(text.constBegin(), text.constEnd());
    } catch (const json::exception &e) {
        throw decodeError(QString::fromUtf8(e.what()));
    }
}

QByteArray dump(const json &value)
{
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const json::exception &e) {
        throw Error(QStringLiteral("record"), 2, QStringLiteral("Could not encode bookmark records: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

QString bookmarkTypeText(BookmarkType type)
{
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
    return {node.id, node.title, node.url, node.type, node.parentId, node.index};
}

QByteArray encodeRecord(const BookmarkNodeRecord &record)
{
    return dump(toJson(record));
}

BookmarkNodeRecord decodeRecord(const QByteArray &json)
{
    return fromJson(parse(json));
}

QByteArray encodeObservedState(const ObservedState &state)
{
    json object = json::object();
    for (auto it = state.constBegin(); it != state.constEnd(); ++it)
        object[utf8(it.key())] = toJson(it.value());
    return dump(object);
}

ObservedState decodeObservedState(const QByteArray &text)
{
    const json object = parse(text);
    if (!object.is_object())
        throw decodeError(QStringLiteral("the observed state is not an object"));
    ObservedState state;
    state.reserve(qsizetype(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it)
        state.insert(qtext(it.key()), fromJson(it.value()));
    return state;
}

} // namespace plovermantle
