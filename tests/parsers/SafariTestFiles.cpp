/*
 * Builds Safari-style bookmark property lists for tests and the records a parser is expected to
 * return from them. Dict chains keys onto one PlistNode, and bookmark, folder and root nest those
 * dictionaries into a tree that save writes out in binary form. record and folderRecord build the
 * matching expected BookmarkNode values. pythonDump and pythonToBinary run a helper script under
 * python3, and topLevelEntry searches a dump's top level for an entry by title.
 */
#include "SafariTestFiles.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace plovermantle::test::safari {

// The && qualifier lets with() run only on a temporary, so a Dict is filled by chaining calls from
// Dict() and passed along by move at each step.
Dict &&Dict::with(const char *key, PlistNode value) &&
{
    m_node.ref().set(key, std::move(value));
    return std::move(*this);
}

// Text values go through setText, so callers can pass a QString without wrapping it in a PlistNode
// first.
Dict &&Dict::with(const char *key, const QString &value) &&
{
    m_node.ref().setText(key, value);
    return std::move(*this);
}

PlistNode bookmark(const QString &title, const QString &url, const QString &uuid)
{
    // A leaf keeps its title inside a nested URIDictionary, while folders and the root keep it in
    // a top-level Title key.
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

// Every expected record gets an added time of epoch second 0 in UTC and std::nullopt in the field
// after it, so tests must compare against exactly these values.
BookmarkNode record(const QString &id, const QString &title, const std::optional<QString> &url, int index,
                    const std::optional<QString> &parentId)
{
    return BookmarkNode{id, title, url, BookmarkType::leaf, parentId, QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                        std::nullopt, index};
}

BookmarkNode folderRecord(const QString &id, const QString &title, int index, const std::optional<QString> &parentId)
{
    // Reuses record with no URL and changes only the type.
    BookmarkNode node = record(id, title, std::nullopt, index, parentId);
    node.type = BookmarkType::folder;
    return node;
}

bool pythonAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

namespace {

// Passes the script path to python3 ahead of the caller's arguments and waits up to 60000 ms; a
// timeout, a crash or a non-zero exit code throws runtime_error carrying the script's stderr, and
// otherwise stdout is returned.
QByteArray runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{dataPath(QStringLiteral("safari/plist_tool.py"))} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("plistlib failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

} // namespace

QJsonObject pythonDump(const QString &path)
{
    // Output that does not parse as a JSON object gives an empty QJsonObject rather than an error.
    return QJsonDocument::fromJson(runTool({QStringLiteral("dump"), path})).object();
}

void pythonToBinary(const QString &source, const QString &target)
{
    runTool({QStringLiteral("binary"), source, target});
}

QJsonObject topLevelEntry(const QJsonObject &dump, const QString &title)
{
    // Returns the first child of root whose Title matches, or an empty object when none does.
    for (const QJsonValue &entry : dump.value("root").toObject().value("Children").toArray()) {
        if (entry.toObject().value("Title").toString() == title)
            return entry.toObject();
    }
    return {};
}

} // namespace plovermantle::test::safari
