#include "TestSupport.h"
#include "base/Error.h"
#include "base/RegularFile.h"
#include "parsers/ChromeParser.h"
#include "parsers/SafariParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace plovermantle;

namespace {

// Every format has the same limit, checked before anything is read: the
// files here are sparse and hold nothing.
TEST(ReadLimit, EveryReaderRefusesAFileBeyondIt)
{
    QTemporaryDir dir;
    const std::vector<std::pair<QString, std::function<std::unique_ptr<BrowserParser>(const QString &)>>> readers = {
        {"Bookmarks", [](const QString &path) { return std::make_unique<ChromeParser>(path); }},
        {"Bookmarks.plist",
         [](const QString &path) { return std::make_unique<SafariParser>(path, SafariParser::kDefaultProfile); }},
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

} // namespace
