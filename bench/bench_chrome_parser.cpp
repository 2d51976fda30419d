// Chrome-family parser speed on a large profile: a "Bookmarks" file of
// 10,000 entries (1,000 folders, 9,000 bookmarks), read, and written back
// with the hub's nodes (backup included).
#include "parsers/ChromeParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plovermantle;

namespace {

// With 100 top folders each holding 9 subfolders there are 1,000 folders, and each gets 9
// bookmarks, so the file has 9,000 bookmarks and 10,000 entries in all.
constexpr int kTopFolders = 100;
constexpr int kSubfoldersEach = 9;
constexpr int kBookmarksPerFolder = 9;

// Takes the next id and advances nextId, so ids are unique and follow creation order; the guid
// pads the id to twelve digits, so id 42 ends the guid in 000000000042.
QJsonObject entry(int &nextId, const QString &name)
{
    const int id = nextId++;
    return {{"date_added", QString::number(13350000000000000LL + id)},
            {"date_last_used", "0"},
            {"guid", QStringLiteral("00000000-0000-4000-8000-%1").arg(id, 12, 10, QLatin1Char('0'))},
            {"id", QString::number(id)},
            {"name", name}};
}

QJsonObject bookmark(int &nextId, int folder, int i)
{
    QJsonObject result = entry(nextId, QStringLiteral("Page %1 of folder %2").arg(i).arg(folder));
    result["type"] = "url";
    result["url"] = QStringLiteral("https://www.site%1.example.com/docs/page-%2?ref=%3").arg(folder % 300).arg(i).arg(folder);
    result["meta_info"] = QJsonObject{{"power_bookmark_meta", ""}};
    return result;
}

QJsonObject folder(int &nextId, int number, QJsonArray children)
{
    QJsonObject result = entry(nextId, QStringLiteral("Folder %1").arg(number));
    result["type"] = "folder";
    result["date_modified"] = "13350000000000000";
    // The bookmarks go after any children passed in, so a top folder lists its nine subfolders
    // first and its own nine bookmarks after them.
    for (int i = 0; i < kBookmarksPerFolder; ++i)
        children.append(bookmark(nextId, number, i));
    result["children"] = children;
    return result;
}

QByteArray generatedFile()
{
    // Ids 1 to 3 belong to the three roots built below, so the generated entries start at 4.
    int nextId = 4;
    int folders = 0;
    QJsonArray bar;
    QJsonArray other;
    // The first 80 top folders (four in five) go in the bookmark bar and the last 20 in other
    // bookmarks; the mobile root stays empty.
    for (int top = 0; top < kTopFolders; ++top) {
        QJsonArray subfolders;
        // Subfolders are made before their parent, so they take the lower folder numbers and ids:
        // top folder 0 holds folders 0 to 8 and is itself folder 9.
        for (int sub = 0; sub < kSubfoldersEach; ++sub)
            subfolders.append(folder(nextId, folders++, {}));
        (top < kTopFolders * 4 / 5 ? bar : other).append(folder(nextId, folders++, subfolders));
    }
    const auto root = [](const char *id, const char *name, const QJsonArray &children) {
        return QJsonObject{{"children", children}, {"date_added", "13350000000000000"}, {"date_modified", "0"},
                           {"guid", QStringLiteral("00000000-0000-4000-9000-00000000000%1").arg(id)},
                           {"id", id}, {"name", name}, {"type", "folder"}};
    };
    const QJsonObject roots{{"bookmark_bar", root("1", "Bookmarks bar", bar)},
                            {"other", root("2", "Other bookmarks", other)},
                            {"synced", root("3", "Mobile bookmarks", {})}};
    return QJsonDocument(QJsonObject{{"checksum", "00000000000000000000000000000000"}, {"roots", roots}, {"version", 1}})
        .toJson();
}

struct Profile {
    QTemporaryDir dir;
    // Declared after dir, so the temporary folder exists when its path is taken.
    QString path = dir.filePath("Bookmarks");
    Profile()
    {
        // The file closes when this scope ends, so its bytes are on disk before a benchmark reads
        // it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generatedFile()) < 0)
            throw std::runtime_error("cannot write the generated profile");
    }
};

void ReadChromeBookmarks(benchmark::State &state)
{
    Profile profile;
    size_t count = 0;
    // Each iteration parses the file anew; only the last count is kept for the counter.
    for (auto _ : state)
        count = ChromeParser(profile.path).read().size();
    state.counters["entries"] = double(count);
}
BENCHMARK(ReadChromeBookmarks)->Unit(benchmark::kMillisecond);

void WriteChromeBookmarks(benchmark::State &state)
{
    Profile profile;
    std::vector<BookmarkNode> nodes = ChromeParser(profile.path).read();
    // Gives each id and parent id a leading "SET:" part, in the form of hub ids, which start with
    // a set id and a colon.
    for (BookmarkNode &node : nodes) {
        node.id = QStringLiteral("SET:") + node.id;
        if (node.parentId)
            node.parentId = QStringLiteral("SET:") + *node.parentId;
    }
    // Every iteration writes the same nodes over the same file, so each later iteration starts
    // from the file the previous one wrote.
    for (auto _ : state)
        ChromeParser(profile.path).write(nodes);
    state.counters["entries"] = double(nodes.size());
}
BENCHMARK(WriteChromeBookmarks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The QCoreApplication exists before any benchmark runs the parser.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
