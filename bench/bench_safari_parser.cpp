// Safari parser speed on a Bookmarks.plist with 10,000 entries in 1,000
// folders (bar and menu): read() of the file and write() of the tree just
// read, the backup and the atomic replacement included.
#include "BenchFiles.h"
#include "parsers/SafariParser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plovermantle;

namespace {

constexpr int kFolders = 1000;
constexpr int kBookmarksPerFolder = 9;

// Hub nodes of set "SET": 1,000 folders in two levels, 9 bookmarks in each;
// a fifth of them in the menu.
std::vector<BookmarkNode> hubTree()
{
    std::vector<BookmarkNode> nodes;
    const QDateTime mtime = QDateTime::currentDateTimeUtc();
    const auto add = [&](const QString &id, const QString &title, std::optional<QString> url, BookmarkType type,
                         std::optional<QString> parentId, int index) {
        nodes.push_back(BookmarkNode{id, title, std::move(url), type, std::move(parentId), mtime, QStringLiteral("SET"),
                                     index});
    };
    for (int f = 0; f < kFolders; ++f) {
        const QString root = f % 5 == 4 ? QStringLiteral("other") : QStringLiteral("bookmark_bar");
        const int top = f / 10;
        const QString topId = QStringLiteral("SET:%1:Topic %2").arg(root).arg(top);
        QString folderId = topId;
        if (f % 10 == 0 || f % 5 == 4) {
            if (f % 10 == 0 || f % 10 == 4)
                add(topId, QStringLiteral("Topic %1").arg(top), std::nullopt, BookmarkType::folder, std::nullopt, top);
        }
        if (f % 10 != 0 && f % 10 != 4) {
            folderId = topId + QStringLiteral(":Folder %1").arg(f);
            add(folderId, QStringLiteral("Folder %1").arg(f), std::nullopt, BookmarkType::folder, topId, f % 10);
        }
        for (int b = 0; b < kBookmarksPerFolder; ++b) {
            const QString url = QStringLiteral("https://www.example%1.com/path/page-%2?ref=bench").arg(f % 97).arg(f * 10 + b);
            add(folderId + QStringLiteral(":example%1.com/path/page-%2?ref=bench").arg(f % 97).arg(f * 10 + b),
                QStringLiteral("Bookmark %1 \u2013 caf\u00e9").arg(f * 10 + b), url, BookmarkType::leaf, folderId,
                10 + b);
        }
    }
    return nodes;
}

// A Bookmarks.plist written once per run from the hub tree, with the
// top-level entries Safari keeps beside the bar and the menu.
struct BenchFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Bookmarks.plist"));
    std::vector<BookmarkNode> nodes;

    BenchFile()
    {
        bench::writeOrDie(path, bench::emptySafariBookmarks(
                                    {"History", "BookmarksBar", "BookmarksMenu", "com.apple.ReadingList"}));
        SafariParser parser(path, SafariParser::kDefaultProfile);
        parser.write(hubTree());
        nodes = parser.read();
        if (nodes.size() != size_t(kFolders * (kBookmarksPerFolder + 1)))
            std::abort();
    }
};

BenchFile &benchFile()
{
    static BenchFile file;
    return file;
}

void ReadSafari(benchmark::State &state)
{
    SafariParser parser(benchFile().path, SafariParser::kDefaultProfile);
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.read());
    state.SetItemsProcessed(state.iterations() * int64_t(benchFile().nodes.size()));
}
BENCHMARK(ReadSafari)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void WriteSafari(benchmark::State &state)
{
    SafariParser parser(benchFile().path, SafariParser::kDefaultProfile);
    for (auto _ : state)
        parser.write(benchFile().nodes);
    state.SetItemsProcessed(state.iterations() * int64_t(benchFile().nodes.size()));
}
BENCHMARK(WriteSafari)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
