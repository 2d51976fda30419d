#include "parsers/ChromeParser.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "parsers/ChromeJson.h"

#include <QDir>
#include <QFileInfo>

namespace plovermantle {

using chrome::Json;

namespace {

// Where a value lies in the file, spelled out only when the read fails.
struct Location {
    const Location *parent = nullptr;
    const char *key = nullptr;
    qsizetype index = -1;

    QString text() const
    {
        QString own = key ? QString::fromLatin1(key) : QStringLiteral("[%1]").arg(index);
        if (!parent)
            return own;
        return parent->text() + (key ? QStringLiteral(".") : QString()) + own;
    }
};

// The fields of one entry ("node") of the file, checked for their types.
struct NodeFields {
    const Json *name = nullptr;
    const Json *type = nullptr;
    const Json *url = nullptr;
    const Json *dateAdded = nullptr;
    const Json *dateModified = nullptr;
    const Json *children = nullptr;
};

class Reader {
public:
    explicit Reader(const QString &path) : m_path(path) {}

    std::vector<BookmarkNode> read(const Json &document)
    {
        if (!document.is_object())
            fail(nullptr, QStringLiteral("the top level is not an object"));
        const Location rootsAt{nullptr, "roots"};
        const Json &roots = requiredObject(document, "roots", nullptr);
        for (const char *rootKey : chrome::kRootKeys) {
            const Location rootAt{&rootsAt, rootKey};
            const NodeFields root = fields(requiredObject(roots, rootKey, &rootsAt), rootAt);
            if (!root.children)
                continue;
            const QString prefix = QString::fromLatin1(rootKey);
            const Location childrenAt{&rootAt, "children"};
            int emitted = 0;
            for (qsizetype i = 0; i < qsizetype(root.children->size()); ++i) {
                const Location childAt{&childrenAt, nullptr, i};
                const Json &child = (*root.children)[size_t(i)];
                const NodeFields entry = fields(child, childAt);
                if (entry.name->get_ref<const std::string &>() == kDeletionFolderUtf8) {
                    validateChildren(entry, childAt);
                    continue;
                }
                traverse(entry, childAt, prefix, std::nullopt, emitted++);
            }
        }
        return std::move(m_result);
    }

private:
    // `where` is the object at fault; nullptr for the top level.
    [[noreturn]] void fail(const Location *where, const QString &what) const
    {
        throw Error(chrome::kErrorDomain, chrome::wrongShape,
                    QStringLiteral("%1 is not a bookmarks file: %2 (in %3)")
                        .arg(m_path, what, where ? where->text() : QStringLiteral("the top level")));
    }

    const Json &requiredObject(const Json &object, const char *key, const Location *where) const
    {
        const auto found = object.find(key);
        if (found == object.end())
            fail(where, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        if (!found->is_object())
            fail(where, QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key)));
        return *found;
    }

    // A string member; absent (or null, when optional) gives nullptr.
    const Json *stringMember(const Json &object, const char *key, bool required, const Location &where) const
    {
        const auto found = object.find(key);
        if (found == object.end() || (!required && found->is_null())) {
            if (required)
                fail(&where, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
            return nullptr;
        }
        if (!found->is_string())
            fail(&where, QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
        return &*found;
    }

    NodeFields fields(const Json &node, const Location &where) const
    {
        if (!node.is_object())
            fail(&where, QStringLiteral("an entry is not an object"));
        NodeFields result;
        stringMember(node, "id", true, where);
        result.name = stringMember(node, "name", true, where);
        result.type = stringMember(node, "type", true, where);
        result.url = stringMember(node, "url", false, where);
        result.dateAdded = stringMember(node, "date_added", true, where);
        result.dateModified = stringMember(node, "date_modified", false, where);
        const auto children = node.find("children");
        if (children != node.end() && !children->is_null()) {
            if (!children->is_array())
                fail(&where, QStringLiteral("\"children\" is not an array"));
            result.children = &*children;
        }
        return result;
    }

    // The subtree of a skipped entry yields nothing but must be well formed.
    void validateChildren(const NodeFields &entry, const Location &where) const
    {
        if (!entry.children)
            return;
        const Location childrenAt{&where, "children"};
        for (qsizetype i = 0; i < qsizetype(entry.children->size()); ++i) {
            const Location childAt{&childrenAt, nullptr, i};
            validateChildren(fields((*entry.children)[size_t(i)], childAt), childAt);
        }
    }

    void traverse(const NodeFields &entry, const Location &where, const QString &prefix,
                  const std::optional<QString> &parentId, int index)
    {
        BookmarkNode node;
        node.title = chrome::textOf(*entry.name);
        if (entry.url)
            node.url = chrome::textOf(*entry.url);
        node.id = m_ids.make(parentId.value_or(prefix), PathIdBuilder::keyFor(node.url, node.title));
        node.type = entry.type->get_ref<const std::string &>() == "folder" ? BookmarkType::folder : BookmarkType::leaf;
        node.parentId = parentId;
        node.mtime = chrome::webKitToDate((entry.dateModified ? entry.dateModified : entry.dateAdded)
                                               ->get_ref<const std::string &>());
        node.index = index;
        const QString id = node.id;
        m_result.push_back(std::move(node));

        if (!entry.children)
            return;
        const Location childrenAt{&where, "children"};
        for (qsizetype i = 0; i < qsizetype(entry.children->size()); ++i) {
            const Location childAt{&childrenAt, nullptr, i};
            traverse(fields((*entry.children)[size_t(i)], childAt), childAt, prefix, id, int(i));
        }
    }

    const std::string kDeletionFolderUtf8 = kDeletionFolderTitle.toStdString();
    const QString &m_path;
    std::vector<BookmarkNode> m_result;
    PathIdBuilder m_ids;
};

} // namespace

std::vector<BookmarkNode> ChromeParser::read()
{
    const QByteArray bytes = chrome::loadFile(filePath());
    return Reader(filePath()).read(chrome::parseJson(bytes, filePath()));
}

QString ChromeParser::encryptedCopyPath(const QString &bookmarksPath)
{
    return QFileInfo(bookmarksPath).dir().filePath(QStringLiteral("EncryptedBookmarks2"));
}

} // namespace plovermantle
