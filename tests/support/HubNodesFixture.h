/*
 * Fixture for tests of the hub's nodes: NodeSpec describes a node with short path ids, and
 * HubNodesTest::add turns it into a BookmarkNode with set-prefixed ids and inserts it through a
 * ModelContext over a HubStore kept in a temporary folder.
 */
#pragma once

#include "models/BookmarkNode.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace plovermantle::test {

inline QDateTime at(int seconds)
{
    // A fixed base, so at(30) is 30 seconds after at(0) and specs compare mtimes by their offsets.
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

// One node to store: `path` and `parent` are path ids; a set id, when
// given, prefixes both as the hub does.
struct NodeSpec {
    QString path;
    QString title;
    std::optional<QString> url;
    std::optional<QString> parent;
    int index = 0;
    // With no set, path and parent ids are stored unprefixed.
    std::optional<QString> set = QStringLiteral("SET-A");
    int mtime = 0;
    // url is declared earlier, so it is already set here: a spec with a URL defaults to a leaf.
    BookmarkType type = url ? BookmarkType::leaf : BookmarkType::folder;
};

inline NodeSpec folder(const QString &path, const QString &title, const QString &parent, int index = 0)
{
    // The set and mtime keep their defaults, SET-A and 0.
    return NodeSpec{path, title, std::nullopt, parent, index};
}

inline NodeSpec leaf(const QString &path, const QString &title, const QString &url, const QString &parent,
                     int index = 0)
{
    return NodeSpec{path, title, url, parent, index};
}

// A real hub store in a temporary folder.
class HubNodesTest : public ::testing::Test {
protected:
    // dir is declared before store, so the folder exists when the store opens hub.sqlite, and
    // context is built on the ready store.
    HubNodesTest() : store(dir.filePath("hub.sqlite")), context(store) {}

    BookmarkNodePtr add(const NodeSpec &spec)
    {
        // Path "p1" with parent "root" under SET-A becomes id "SET-A:p1" and parentId
        // "SET-A:root".
        const auto prefixed = [&spec](const QString &path) { return spec.set ? *spec.set + ":" + path : path; };
        auto node = std::make_shared<BookmarkNode>();
        node->id = prefixed(spec.path);
        node->title = spec.title;
        node->url = spec.url;
        node->type = spec.type;
        if (spec.parent)
            node->parentId = prefixed(*spec.parent);
        node->mtime = at(spec.mtime);
        node->profileSetId = spec.set;
        node->index = spec.index;
        context.insert(node);
        return node;
    }

    void add(std::initializer_list<NodeSpec> specs)
    {
        for (const NodeSpec &spec : specs)
            add(spec);
    }

    // Delivers the store's change announcement.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    QTemporaryDir dir;
    HubStore store;
    ModelContext context;
};

} // namespace plovermantle::test
