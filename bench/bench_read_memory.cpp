// Peak memory of one read of a large bookmark file, against the file's size:
//
//   bench_read_memory chrome|chrome-compact|chrome-deep|safari [megabytes]
//
// Generates a Chrome-family "Bookmarks" file (as Chromium writes it, with
// only the keys a reader needs on one line each, or so with folders nested
// 100 deep under long titles) or a binary Safari "Bookmarks.plist" of about
// the given size (200 MB by default), then reads it once and prints how long
// that took, the peak resident size the read added (VmHWM, reset before the
// read) and its ratio to the file's size.
#include "parsers/BinaryPlistWriter.h"
#include "parsers/ChromeParser.h"
#include "parsers/SafariParser.h"
#include "platform/MemoryRelease.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace plovermantle;

namespace {

// Every topic holds 10 folders of 20 bookmarks, which is 200 bookmarks per topic, in the Chrome
// and Safari files alike.
constexpr int kBookmarksPerFolder = 20;
constexpr int kFoldersPerTopic = 10;

// A field of /proc/self/status, in kB.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray prefix = QByteArray(field) + ':';
    // Reads the whole status file and takes the first space-separated token after "field:":
    // "VmHWM:   123456 kB" gives 123456. If the file cannot be opened or the field is missing, the
    // program aborts.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toLong();
    }
    std::abort();
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" to clear_refs resets VmHWM to the current resident size; the program
    // aborts unless exactly that one byte is written.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::abort();
}

// One bookmark as Chromium writes it, at `depth` levels below a root; or,
// when `compact`, with only the keys a reader needs, on one line.
void appendChromeBookmark(std::string &out, int id, int depth, bool compact)
{
    if (compact) {
        // The compact form uses a fixed date, and a host from s0 to s299 taken from id % 300.
        out += "{\"date_added\":\"13350000000000000\",\"id\":\"" + std::to_string(id) + "\",\"name\":\"Page "
            + std::to_string(id) + "\",\"type\":\"url\",\"url\":\"https://s" + std::to_string(id % 300)
            + ".example/p" + std::to_string(id) + "\"}";
        return;
    }
    // Three spaces per level, as Chromium indents; depth 5 gives 15 spaces.
    const std::string indent(size_t(depth) * 3, ' ');
    char text[1024];
    // The twelve %s take the indent; the date ends in id % 1000000 padded to six digits, and the
    // guid ends in the id padded to twelve.
    std::snprintf(text, sizeof text,
                  "%s{\n%s   \"date_added\": \"13350000000%06d\",\n%s   \"date_last_used\": \"0\",\n"
                  "%s   \"guid\": \"00000000-0000-4000-8000-%012d\",\n%s   \"id\": \"%d\",\n"
                  "%s   \"meta_info\": {\n%s      \"power_bookmark_meta\": \"\"\n%s   },\n"
                  "%s   \"name\": \"Page %d of the documentation\",\n%s   \"type\": \"url\",\n"
                  "%s   \"url\": \"https://www.site%d.example.com/docs/page-%d?ref=bench\"\n%s}",
                  indent.c_str(), indent.c_str(), id % 1000000, indent.c_str(), indent.c_str(), id, indent.c_str(), id,
                  indent.c_str(), indent.c_str(), indent.c_str(), indent.c_str(), id, indent.c_str(), indent.c_str(),
                  id % 300, id, indent.c_str());
    out += text;
}

// A Chrome "Bookmarks" file up to the entries of its bar...
std::string chromeFileHead()
{
    // The head stops inside the bar's children array, so topics are appended directly after it.
    return "{\n   \"checksum\": \"\",\n   \"roots\": {\n      \"bookmark_bar\": {\n         \"children\": [ ";
}

// ...and after them.
void appendChromeFileTail(std::string &out)
{
    // Closes the bar's children and the bar, then adds empty "other" and "synced" roots; only
    // "other" is followed by a comma.
    out += " ],\n         \"date_added\": \"0\",\n         \"id\": \"1\",\n         \"name\": \"Bookmarks bar\",\n"
           "         \"type\": \"folder\"\n      },\n";
    for (const char *root : {"other", "synced"})
        out += std::string("      \"") + root + "\": {\n         \"children\": [  ],\n         \"date_added\": \"0\",\n"
               "         \"id\": \"2\",\n         \"name\": \"x\",\n         \"type\": \"folder\"\n      }"
               + (std::strcmp(root, "other") == 0 ? ",\n" : "\n");
    out += "   },\n   \"version\": 1\n}\n";
}

QByteArray chromeFile(qint64 targetBytes, bool compact)
{
    std::string out = chromeFileHead();
    // Ids start at 4. Each bookmark takes one, and each folder and topic takes one after its
    // children.
    int id = 4;
    bool firstTopic = true;
    // The size is checked only between topics, so the file overshoots the target by up to one
    // topic of 200 bookmarks.
    while (qint64(out.size()) < targetBytes) {
        out += firstTopic ? "{\n" : ", {\n";
        firstTopic = false;
        out += "            \"children\": [ ";
        for (int f = 0; f < kFoldersPerTopic; ++f) {
            out += f == 0 ? "{\n" : ", {\n";
            out += "               \"children\": [ ";
            for (int b = 0; b < kBookmarksPerFolder; ++b) {
                if (b > 0)
                    out += ", ";
                appendChromeBookmark(out, id++, 5, compact);
            }
            out += " ],\n               \"date_added\": \"13350000000000000\",\n"
                   "               \"date_modified\": \"13350000000000000\",\n";
            out += "               \"id\": \"" + std::to_string(id++) + "\",\n";
            // The name uses the id after the increment: the first folder has id 24 but is named
            // "Folder 25".
            out += "               \"name\": \"Folder " + std::to_string(id) + "\",\n               \"type\": \"folder\"\n            }";
        }
        out += " ],\n            \"date_added\": \"13350000000000000\",\n";
        out += "            \"id\": \"" + std::to_string(id++) + "\",\n";
        // Topics follow the same rule, so each topic's name is one past its own id.
        out += "            \"name\": \"Topic " + std::to_string(id) + "\",\n            \"type\": \"folder\"\n         }";
    }
    appendChromeFileTail(out);
    return QByteArray::fromStdString(out);
}

// Folders nested 100 deep under titles of 1000 characters, with the
// bookmarks (compact) in the deepest: each bookmark's id repeats every title.
QByteArray deepChromeFile(qint64 targetBytes)
{
    constexpr int kDepth = 100;
    std::string out = chromeFileHead();
    std::string closing;
    for (int level = 0; level < kDepth; ++level) {
        out += "{\"children\":[";
        // Each level's closing is put in front of the closings already built, so the deepest level
        // closes first. Levels have ids 4 to 103 and titles of 1,000 copies of one letter, cycling
        // from a to z.
        closing = "],\"date_added\":\"0\",\"id\":\"" + std::to_string(level + 4) + "\",\"name\":\""
            + std::string(1000, char('a' + level % 26)) + "\",\"type\":\"folder\"}" + closing;
    }
    // The check counts the closing too, so the finished file reaches the target, overshooting by
    // at most one bookmark; bookmark ids start at 1000, above the folder ids.
    for (int id = 1000; qint64(out.size() + closing.size()) < targetBytes; ++id) {
        if (id > 1000)
            out += ",";
        appendChromeBookmark(out, id, 0, true);
    }
    out += closing;
    appendChromeFileTail(out);
    return QByteArray::fromStdString(out);
}

QByteArray safariFile(qint64 targetBytes)
{
    BinaryPlistWriter writer;
    // Turns key and value pairs into a dictionary, writing each key through text().
    const auto entry = [&](std::initializer_list<std::pair<const char *, BinaryPlistWriter::Ref>> items) {
        BinaryPlistWriter::Entries entries;
        for (const auto &[key, value] : items)
            entries.emplace_back(writer.text(key), value);
        return writer.dict(entries);
    };
    // The two type names are made once and shared by every entry, while titles, UUIDs and URLs go
    // through uniqueText.
    const BinaryPlistWriter::Ref list = writer.text("WebBookmarkTypeList");
    const BinaryPlistWriter::Ref leaf = writer.text("WebBookmarkTypeLeaf");
    std::vector<BinaryPlistWriter::Ref> topics;
    // About 240 bytes of the file per bookmark.
    const qint64 bookmarks = targetBytes / 240;
    int n = 0;
    // Checked only between topics, the count rounds up to a multiple of 200: 873,813 becomes
    // 874,000 across 4,370 topics.
    while (n < bookmarks) {
        std::vector<BinaryPlistWriter::Ref> folders;
        for (int f = 0; f < kFoldersPerTopic; ++f) {
            std::vector<BinaryPlistWriter::Ref> children;
            for (int b = 0; b < kBookmarksPerFolder; ++b, ++n) {
                const QString title = QStringLiteral("Page %1 of the documentation").arg(n);
                children.push_back(entry(
                    {{"WebBookmarkType", leaf},
                     {"WebBookmarkUUID", writer.uniqueText(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')))},
                     {"URLString", writer.uniqueText(QStringLiteral("https://www.site%1.example.com/docs/page-%2?ref=bench").arg(n % 300).arg(n))},
                     {"URIDictionary", entry({{"title", writer.uniqueText(title)}})},
                     {"Title", writer.uniqueText(title)}}));
            }
            // The title uses n after the folder's bookmarks, so the first folder is named "Folder
            // 20".
            folders.push_back(entry({{"WebBookmarkType", list}, {"Title", writer.uniqueText(QStringLiteral("Folder %1").arg(n))},
                                     {"Children", writer.array(children)}}));
        }
        topics.push_back(entry({{"WebBookmarkType", list}, {"Title", writer.uniqueText(QStringLiteral("Topic %1").arg(n))},
                                {"Children", writer.array(folders)}}));
    }
    const BinaryPlistWriter::Ref bar = entry({{"WebBookmarkType", list}, {"Title", writer.text("BookmarksBar")},
                                              {"Children", writer.array(topics)}});
    const BinaryPlistWriter::Ref menu = entry({{"WebBookmarkType", list}, {"Title", writer.text("BookmarksMenu")},
                                               {"Children", writer.array({})}});
    // The root holds only Children, with the bar and an empty menu; finish writes the whole object
    // graph under it.
    return writer.finish(entry({{"Children", writer.array({bar, menu})}}));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString format = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("chrome");
    // atoll returns 0 for text that is not a number, which gives a target of zero bytes.
    const qint64 megabytes = argc > 2 ? std::atoll(argv[2]) : 200;
    if (format != u"chrome" && format != u"chrome-compact" && format != u"chrome-deep" && format != u"safari") {
        std::fprintf(stderr, "usage: %s chrome|chrome-compact|chrome-deep|safari [megabytes]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const bool isSafari = format == u"safari";
    const QString path = dir.filePath(isSafari ? QStringLiteral("Bookmarks.plist") : QStringLiteral("Bookmarks"));
    {
        // Shifting by 20 turns megabytes into bytes: 200 gives 209,715,200.
        const qint64 target = megabytes << 20;
        // The buffer lives only in this block, so it is freed before the baseline is taken.
        const QByteArray bytes = isSafari                  ? safariFile(target)
            : format == u"chrome-deep"                      ? deepChromeFile(target)
                                                            : chromeFile(target, format == u"chrome-compact");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    releaseFreeMemory();
    // The baseline is taken first and the peak is reset right after it, so VmHWM after the read
    // minus this value is what the read added.
    const long before = statusKb("VmRSS");
    resetPeak();
    size_t entries = 0;
    QElapsedTimer timer;
    timer.start();
    // A failed read is reported and the figures are still printed, with entries left at 0.
    try {
        if (isSafari)
            entries = SafariParser(path, SafariParser::kDefaultProfile).read().size();
        else
            entries = ChromeParser(path).read().size();
    } catch (const std::exception &error) {
        std::printf("read failed: %s\n", error.what());
    }
    const double seconds = double(timer.elapsed()) / 1000;
    const long peak = statusKb("VmHWM");
    // The ratio uses the size actually written, not the target.
    const double fileMb = double(QFileInfo(path).size()) / (1 << 20);
    // Both values are in kilobytes, so dividing by 1024 gives megabytes.
    const double addedMb = double(peak - before) / 1024;
    std::printf("%s: file %.1f MB, %zu entries in %.1f s, peak %.1f MB above the %.1f MB before the read "
                "(%.1f times the file)\n",
                qPrintable(format), fileMb, entries, seconds, addedMb, double(before) / 1024, addedMb / fileMb);
    return 0;
}
