// Each writer asks, right before it replaces the live file, whether the file
// still holds what its write was decided on; when it does not (a script or
// another program saved meanwhile), the file is left as that save made it.
#include "BookmarkTitles.h"
#include "FormatSamples.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "models/BrowserConfig.h"
#include "parsers/BrowserParser.h"
#include "parsers/ParserFactory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

using test::FormatSample;

class ReplaceCheck : public ::testing::TestWithParam<FormatSample> {
protected:
    std::shared_ptr<BrowserParser> parser() const
    {
        BrowserConfig config;
        config.bundleId = QString::fromLatin1(GetParam().bundleId);
        config.profileName = QStringLiteral("Default");
        config.bookmarkFilePath = live;
        return makeParser(config);
    }

    // One bookmark of the hub's, for a write that changes the file.
    static std::vector<BookmarkNode> hub()
    {
        return {BookmarkNode{"SET:bookmark_bar:written.example", "Written", "https://written.example/",
                             BookmarkType::leaf, std::nullopt, QDateTime::currentDateTimeUtc(), "SET", 0}};
    }

    QString titles() const { return test::bookmarkTitles(QString::fromLatin1(GetParam().bundleId), live); }

    QTemporaryDir dir;
    const QString live = test::copyData(QString::fromLatin1(GetParam().dataName), dir.path(),
                                        QString::fromLatin1(GetParam().liveName));
};

TEST_P(ReplaceCheck, AFileChangedBeforeItIsReplacedIsLeftAsItIs)
{
    const QString before = titles();
    bool asked = false;
    try {
        parser()->write(hub(), [&] {
            asked = true;
            return false;
        });
        ADD_FAILURE() << "the write replaced the file";
    } catch (const std::exception &error) {
        EXPECT_TRUE(BrowserParser::changedBeforeReplace(error)) << error.what();
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(titles(), before);
    EXPECT_FALSE(titles().contains("Written"));
}

TEST_P(ReplaceCheck, AFileStillAsReadIsReplaced)
{
    int asked = 0;
    parser()->write(hub(), [&] {
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(titles().contains("Written")) << titles().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReplaceCheck, ::testing::ValuesIn(test::kFormatSamples),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
