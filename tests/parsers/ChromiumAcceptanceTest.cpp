#include "ChromeFiles.h"
#include "RealChromium.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "parsers/ChromeParser.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

// A profile folder whose "Bookmarks" file is the one Chromium made.
class Chromium : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::chromiumInstalled())
            GTEST_SKIP() << "chromium, chromedriver or curl is not installed";
        ASSERT_TRUE(QDir(dir.path()).mkpath("Default"));
        path = test::copyData("chromium/Bookmarks.json", dir.filePath("Default"), "Bookmarks");
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(Chromium, LoadsAWrittenFileAsItIs)
{
    // The hub: one bookmark renamed, one deleted, a new folder with new
    // bookmarks, and an address twice (two entries matching one file entry).
    std::vector<BookmarkNode> hub;
    for (const BookmarkNode &node : cf::asHubNodes(ChromeParser(path).read())) {
        if (node.title == "IDN")
            continue;
        hub.push_back(node);
        if (node.title == "Example")
            hub.back().title = "Example renamed";
    }
    hub.push_back(cf::hubNode("other:New", "New", {}, {}, 1));
    for (int i = 0; i < 3; ++i)
        hub.push_back(cf::hubNode(QStringLiteral("other:New:new%1.example").arg(i), QStringLiteral("New %1").arg(i),
                                  QStringLiteral("https://new%1.example/").arg(i), "other:New", i));
    hub.push_back(cf::hubNode("other:New:localhost", "Again", "http://localhost:8080/", "other:New", 3));
    ChromeParser(path).write(hub);
    const QByteArray written = test::readFile(path);

    const QStringList expected = test::chromiumLines(written);
    ASSERT_EQ(expected.size(), 7 + 5 + 1) << "the fixture's six, the new five, the deletion folder";

    test::expectChromiumLoadsAsWritten(dir.path());
}

TEST_F(Chromium, ReadsAndKeepsInvalidUtf8AsTheBrowserDoes)
{
    // Invalid sequences of every kind in titles, an address and a key.
    QByteArray file = test::readFile(path);
    file.replace("\"Example\"", "\"Ex\xe9mple \xe6\x97 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \x80\"")
        .replace("\"Dev folder\"", "\"Dev \xff folder\"")
        .replace("\"https://example.com/\"", "\"https://example.com/\xfe\"")
        .replace("\"power_bookmark_meta\"", "\"power\xc3_meta\"");
    test::writeFile(path, file);
    QTemporaryDir asItIs;
    ASSERT_TRUE(QDir(asItIs.path()).mkpath("Default"));
    test::writeFile(asItIs.filePath("Default/Bookmarks"), file);

    // Written back from what the reader read: the texts as the reader took them.
    ChromeParser(path).write(cf::asHubNodes(ChromeParser(path).read()));
    const QByteArray written = test::readFile(path);
    const QStringList expected = test::chromiumLines(written);
    ASSERT_TRUE(expected.join('\n').contains(u"Ex\uFFFDmple \uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD "
                                             "\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD"_qs))
        << expected.join('\n').toStdString();

    // The browser shows the file with the invalid bytes as the reader reads
    // it, and keeps the written file (showing its addresses in their
    // canonical form).
    const auto shown = [](const QString &userDataDir) {
        return test::loadedByChromium(userDataDir).replaceInStrings("https://example.com/%EF%BF%BD", u"https://example.com/\uFFFD"_qs);
    };
    EXPECT_EQ(shown(asItIs.path()), expected);
    EXPECT_EQ(shown(dir.path()), expected);
    EXPECT_FALSE(QFile::exists(path + ".bak"));
    EXPECT_EQ(test::readFile(path), written);
}

// Folders nested `levels` deep, titled `title` and their level ("f1"
// outermost), holding one bookmark in the innermost; ids count up from
// `firstId`.
QJsonObject fileChain(int levels, int firstId, const QString &title = "f")
{
    QJsonObject chain = cf::leaf(QString::number(firstId + levels), "deep", "https://deep.example/");
    chain.remove("meta_info");
    for (int level = levels; level >= 1; --level)
        chain = cf::folder(QString::number(firstId + level - 1), title + QString::number(level), {chain});
    return chain;
}

// The same as hub nodes below `parent`.
std::vector<BookmarkNode> hubChain(int levels, const QString &parent, int index)
{
    std::vector<BookmarkNode> chain;
    QString id = parent;
    for (int level = 1; level <= levels; ++level) {
        const QString next = id + QStringLiteral(":f%1").arg(level);
        chain.push_back(cf::hubNode(next, QStringLiteral("f%1").arg(level), {},
                                    level > 1 ? std::optional(id) : std::nullopt, level > 1 ? 0 : index));
        id = next;
    }
    chain.push_back(cf::hubNode(id + ":deep.example", "deep", "https://deep.example/", id, 0));
    return chain;
}

TEST_F(Chromium, LoadsTheDeepestFilesTheWriterWrites)
{
    // Chromium loads a file nested 199 levels of JSON deep and nothing of
    // one nested 200: 97 folders with a bookmark in the innermost fit, 98
    // do not.
    // The deepest tree the hub may hold, in the bar; and in "other", a tree
    // of 96 folders gone from the hub, which the deletion folder takes.
    QJsonObject top = QJsonDocument::fromJson(test::readFile(path)).object();
    QJsonObject roots = top["roots"].toObject();
    QJsonObject other = roots["other"].toObject();
    QJsonArray otherChildren = other["children"].toArray();
    otherChildren.append(fileChain(96, 1000, "g"));
    other["children"] = otherChildren;
    roots["other"] = other;
    top["roots"] = roots;
    test::writeFile(path, QJsonDocument(top).toJson());

    std::vector<BookmarkNode> kept;
    for (const BookmarkNode &node : cf::asHubNodes(ChromeParser(path).read()))
        if (!node.id.startsWith("SET:other:g1"))
            kept.push_back(node);
    const auto withChain = [&](int levels) {
        std::vector<BookmarkNode> hub = kept;
        const std::vector<BookmarkNode> chain = hubChain(levels, "bookmark_bar", 2);
        hub.insert(hub.end(), chain.begin(), chain.end());
        return hub;
    };
    ChromeParser(path).write(withChain(97));
    const QByteArray written = test::readFile(path);
    const QStringList expected = test::chromiumLines(written);
    ASSERT_EQ(expected.filter(QRegularExpression(": \\d+ [fg]\\d+ $")).size(), 97 + 96);

    test::expectChromiumLoadsAsWritten(dir.path());

    // One folder more: the writer refuses it, and Chromium loads nothing of
    // such a file, while it loads all of one with a folder less.
    EXPECT_THROW(ChromeParser(path).write(withChain(98)), Error);
    EXPECT_EQ(test::readFile(path), written);
    for (const int levels : {98, 97}) {
        QTemporaryDir byHand;
        ASSERT_TRUE(QDir(byHand.path()).mkpath("Default"));
        test::writeFile(byHand.filePath("Default/Bookmarks"), cf::file({fileChain(levels, 10)}));
        EXPECT_EQ(test::loadedByChromium(byHand.path()).size(), levels == 98 ? 0 : 97 + 1) << levels;
    }
}

} // namespace
