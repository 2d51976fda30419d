#include "ChromeFiles.h"
#include "SafariTestFiles.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "base/RegularFile.h"
#include "parsers/ChromeParser.h"
#include "parsers/SafariParser.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace plovermantle;

namespace {

using MakeParser = std::function<std::unique_ptr<BrowserParser>(const QString &)>;

std::unique_ptr<BrowserParser> chromeParser(const QString &path)
{
    return std::make_unique<ChromeParser>(path);
}

std::unique_ptr<BrowserParser> safariParser(const QString &path)
{
    return std::make_unique<SafariParser>(path, SafariParser::kDefaultProfile);
}

// Every format has the same limit, checked before anything is read: the
// files here are sparse and hold nothing.
TEST(ReadLimit, EveryReaderRefusesAFileBeyondIt)
{
    QTemporaryDir dir;
    const std::vector<std::pair<QString, MakeParser>> readers = {
        {"Bookmarks", chromeParser},
        {"Bookmarks.plist", safariParser},
    };
    for (const auto &[name, make] : readers) {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(RegularFile::kMaxReadSize + 1));
        file.close();
        try {
            make(path)->read();
            ADD_FAILURE() << name.toStdString() << " was read";
        } catch (const Error &error) {
            EXPECT_TRUE(error.description().contains("the file is too large (268435457 bytes"))
                << error.description().toStdString();
        }
    }
}

// `bookmarks` bookmarks in the deepest of `depth` nested folders, each
// titled with 1000 characters.
struct DeepTree {
    int depth;
    int bookmarks;

    QString title(int level) const { return QString(1000, QLatin1Char('a' + level % 26)); }

    QByteArray chromeFile() const
    {
        QJsonArray children;
        for (int i = 0; i < bookmarks; ++i)
            children.append(test::chrome::leaf(QString::number(1000 + i), QStringLiteral("B"),
                                               QStringLiteral("https://b.example/%1").arg(i)));
        for (int level = depth - 1; level >= 0; --level)
            children = QJsonArray{test::chrome::folder(QString::number(10 + level), title(level), children)};
        return test::chrome::file(children);
    }

    QByteArray safariFile() const
    {
        using namespace test::safari;
        PlistNode children = PlistNode::array();
        for (int i = 0; i < bookmarks; ++i)
            children.ref().append(bookmark("B", QStringLiteral("https://b.example/%1").arg(i), QString::number(1000 + i)));
        for (int level = depth - 1; level >= 0; --level)
            children = list(folder(title(level), QString::number(10 + level), std::move(children)));
        return root(list(folder("BookmarksBar", "BAR", std::move(children)))).toBinary();
    }
};

// Each id repeats the titles of the folders above its entry, so a file of a
// few hundred kilobytes with folders nested deep under long titles would
// make ids of gigabytes (and a pass of hours). A read stays within a few
// times the size of its file: a file whose ids would need more is refused.
TEST(ReadLimit, EveryReaderRefusesIdsFarLongerThanItsFile)
{
    QTemporaryDir dir;
    const std::vector<std::tuple<QString, MakeParser, std::function<QByteArray(const DeepTree &)>>> readers = {
        {"Bookmarks", chromeParser, &DeepTree::chromeFile},
        {"Bookmarks.plist", safariParser, &DeepTree::safariFile},
    };
    for (const auto &[name, make, content] : readers) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        // 100 folders deep: ids of 100,000 characters.
        test::writeFile(path, content(DeepTree{100, 40}));
        EXPECT_EQ(make(path)->read().size(), 140u);

        test::writeFile(path, content(DeepTree{100, 400}));
        try {
            make(path)->read();
            ADD_FAILURE() << "was read";
        } catch (const Error &error) {
            EXPECT_TRUE(error.description().startsWith(path + " nests folders too deeply under long titles"))
                << error.description().toStdString();
        }
    }
}

} // namespace
