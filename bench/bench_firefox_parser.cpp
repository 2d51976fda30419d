// Firefox places speed: read() and write(nodes) of a profile holding 10,000
// bookmarks in 1,000 folders, built on a copy of Firefox's own database.
#include "BenchFiles.h"
#include "parsers/FirefoxParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plovermantle;

namespace {

// 100 top folders with 9 subfolders each make 1,000 folders, and at 10 bookmarks per folder the
// tree holds 10,000 bookmarks.
constexpr int kTopFolders = 100;
constexpr int kSubfoldersEach = 9;
constexpr int kBookmarksPerFolder = 10;

// 100 top-level folders, half in the toolbar and half in "other", each with
// 9 subfolders; every folder holds 10 bookmarks on 50 hosts.
std::vector<BookmarkNode> hubTree()
{
    const QString set = QStringLiteral("SET");
    const QDateTime mtime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::vector<BookmarkNode> nodes;
    // A running count shared by every folder, so each bookmark's path number is unique; hosts
    // cycle through site0 to site49 by taking the count modulo 50.
    int bookmark = 0;
    const auto addBookmarks = [&](const QString &folder) {
        for (int i = 0; i < kBookmarksPerFolder; ++i, ++bookmark) {
            const QString host = QStringLiteral("site%1.example").arg(bookmark % 50);
            const QString path = QStringLiteral("/page/%1").arg(bookmark);
            // The id joins the folder, host and unique path, so no two bookmarks share one; the
            // last field is the bookmark's position within its folder, 0 to 9.
            nodes.push_back(BookmarkNode{folder + ':' + host + path, QStringLiteral("Bookmark %1").arg(bookmark),
                                         QStringLiteral("https://") + host + path, BookmarkType::leaf, folder, mtime,
                                         set, i});
        }
    };
    for (int top = 0; top < kTopFolders; ++top) {
        // Even top folders go to the bar and odd ones to "other", and top / 2 numbers each root's
        // folders 0 to 49; top 7, for example, lands in "other" at position 3.
        const QString root = top % 2 == 0 ? QStringLiteral("bookmark_bar") : QStringLiteral("other");
        const QString folder = set + ':' + root + QStringLiteral(":Folder %1").arg(top);
        nodes.push_back(BookmarkNode{folder, QStringLiteral("Folder %1").arg(top), std::nullopt, BookmarkType::folder,
                                     std::nullopt, mtime, set, top / 2});
        addBookmarks(folder);
        for (int sub = 0; sub < kSubfoldersEach; ++sub) {
            const QString subfolder = folder + QStringLiteral(":Sub %1").arg(sub);
            nodes.push_back(BookmarkNode{subfolder, QStringLiteral("Sub %1").arg(sub), std::nullopt,
                                         BookmarkType::folder, folder, mtime, set, kBookmarksPerFolder + sub});
            addBookmarks(subfolder);
        }
    }
    return nodes;
}

// A profile folder with the tree written into a copy of Firefox's database.
struct PlacesFile {
    QTemporaryDir dir;
    // Members initialise in declaration order, so dir exists before its filePath is taken and
    // before hub is built.
    QString path = dir.filePath(QStringLiteral("places.sqlite"));
    std::vector<BookmarkNode> hub = hubTree();

    PlacesFile()
    {
        // The empty database must be in place before the write; filling it once here lets Read
        // measure a populated file.
        bench::copyEmptyPlaces(path);
        FirefoxParser(path).write(hub);
    }
};

void Read(benchmark::State &state)
{
    const PlacesFile file;
    // A parser is made on each iteration, so its construction counts in the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(FirefoxParser(file.path).read());
}
BENCHMARK(Read)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

void Write(benchmark::State &state)
{
    const PlacesFile file;
    // Every iteration writes the same tree over the already-filled file, so this times a rewrite
    // of identical content, not a first fill.
    for (auto _ : state)
        FirefoxParser(file.path).write(file.hub);
}
BENCHMARK(Write)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
