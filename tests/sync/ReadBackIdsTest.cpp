#include "sync/ReadBackIds.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

BookmarkNodePtr folder(const QString &id, const QString &title, std::optional<QString> parent = std::nullopt,
                       int index = 0)
{
    return std::make_shared<BookmarkNode>(
        BookmarkNode{id, title, std::nullopt, BookmarkType::folder, parent, QDateTime(), QString("S"), index});
}

BookmarkNodePtr leaf(const QString &id, const QString &parent, int index = 0)
{
    const QString host = id.section(':', -1);
    return std::make_shared<BookmarkNode>(
        BookmarkNode{id, host, "https://" + host, BookmarkType::leaf, parent, QDateTime(), QString("S"), index});
}

// A folder the hub holds under a repeat number its empty twin no longer
// takes, two folders of one title whose order the hub turned round, and
// their contents, get the ids a read of the written tree gives them. The rest
// reads back as it is, and a node out of reach of a root keeps its id.
TEST(ReadBackIds, AreThoseAReadOfTheWrittenTreeGives)
{
    const std::vector<BookmarkNodePtr> nodes = {
        folder("S:bookmark_bar:A:dup1", "A"),
        leaf("S:bookmark_bar:A:dup1:x.com", "S:bookmark_bar:A:dup1"),
        folder("S:other:B:dup1", "B", std::nullopt, 0),
        leaf("S:other:B:dup1:y.com", "S:other:B:dup1"),
        folder("S:other:B", "B", std::nullopt, 1),
        leaf("S:other:B:z.com", "S:other:B"),
        folder("S:other:C", "C", std::nullopt, 2),
        leaf("S:other:C:w.com", "S:other:C"),
        leaf("S:other:Gone:v.com", "S:other:Gone"),
    };
    const QHash<QString, QString> moved = ReadBackIds::of(nodes, "S");
    QStringList changes;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        changes << it.key() + " -> " + it.value();
    changes.sort();
    EXPECT_EQ(changes, QStringList({"S:bookmark_bar:A:dup1 -> S:bookmark_bar:A",
                                    "S:bookmark_bar:A:dup1:x.com -> S:bookmark_bar:A:x.com",
                                    "S:other:B -> S:other:B:dup1",
                                    "S:other:B:dup1 -> S:other:B",
                                    "S:other:B:dup1:y.com -> S:other:B:y.com",
                                    "S:other:B:z.com -> S:other:B:dup1:z.com"}));
}

// Repeats numbered as a read numbers them, and titles that end as a repeat
// number does: nothing moves.
TEST(ReadBackIds, ATreeThatReadsBackAsItIsKeepsItsIds)
{
    const std::vector<BookmarkNodePtr> nodes = {
        folder("S:bookmark_bar:N", "N"),
        leaf("S:bookmark_bar:N:x.com", "S:bookmark_bar:N"),
        folder("S:bookmark_bar:N:dup1", "N", std::nullopt, 1),
        leaf("S:bookmark_bar:N:dup1:x.com", "S:bookmark_bar:N:dup1"),
        folder("S:bookmark_bar:N:dup2", "N:dup2", std::nullopt, 2),
        leaf("S:bookmark_bar:N:dup2:x.com", "S:bookmark_bar:N:dup2"),
        folder("S:bookmark_bar:M:dup1", "M:dup1", std::nullopt, 3),
        leaf("S:bookmark_bar:M:dup1:x.com", "S:bookmark_bar:M:dup1"),
    };
    EXPECT_TRUE(ReadBackIds::of(nodes, "S").isEmpty());
}

} // namespace
