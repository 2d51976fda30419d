/*
 * Tests drive BackupsView through widgets found by object name. The fixture keeps a temporary
 * directory that holds the hub store and model context, and adds browser profile records whose
 * live bookmark files sit in per-profile folders. Backup files are written beside those live files
 * with fixed modification times. The view is opened with a BackupRestorer whose callback counts
 * requested passes and whose running-application probe is a fake. The tests cover the empty page,
 * the picker's order and first choice, the backup rows, restore success and failure, following
 * record changes, label colours, and layout under several desktop font sizes.
 */
#include "views/BackupsView.h"

#include "store/HubStore.h"
#include "state/AppViewModel.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/SyncTrigger.h"
#include "sync/WriteQueue.h"
#include "views/SystemColors.h"

#include "FakeRunningApplications.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

class BackupsViewTest : public ::testing::Test {
protected:
    // Every path the fixture builds lies under this directory, so nothing else can run once it
    // fails to exist; QTemporaryDir deletes it when the fixture is destroyed.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A profile whose live file lies in a folder of its own.
    BrowserConfigPtr addProfile(const QString &bundleId, const QString &browserName, const QString &profileName,
                                const QString &liveName)
    {
        // The folder is browserName/profileName, e.g. "Chromium/Default", so two browsers that
        // both name a profile "Default" never share a live file.
        const QString folder = dir.filePath(browserName + QLatin1Char('/') + profileName);
        QDir().mkpath(folder);
        auto config = std::make_shared<BrowserConfig>();
        // The id is bundle id and profile name joined by a colon, e.g.
        // "org.chromium.Chromium:Default"; the tests compare selectedConfigId() against it.
        config->id = bundleId + QLatin1Char(':') + profileName;
        config->bundleId = bundleId;
        config->browserName = browserName;
        config->profileName = profileName;
        config->bookmarkFilePath = QDir(folder).filePath(liveName);
        // Inserting into the context is what makes the record visible to the view;
        // FollowsTheProfileRecords relies on an insert made after the view is open.
        context.insert(config);
        return config;
    }

    // Writes the content, then pins the modification time to 09:00 UTC on the given day of one
    // fixed month, so that newest-first ordering in the view depends only on the day numbers the
    // tests pass.
    static void write(const QString &path, const QByteArray &content, int day)
    {
        test::writeFile(path, content);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, day), QTime(9, 0), Qt::UTC), QFileDevice::FileModificationTime));
    }

    // The callback only counts, so each test reads from passes how many passes a restore asked
    // for. The view is shown because isVisible() is false for widgets of a hidden window.
    std::unique_ptr<BackupsView> open()
    {
        // No browser runs, whatever runs beside the test.
        auto view = std::make_unique<BackupsView>(
            context, BackupRestorer([this] { ++passes; }, std::make_unique<test::FakeRunningApplications>()));
        view->show();
        return view;
    }

    // Reads one named label out of each row's item widget, top to bottom. Every row widget must
    // carry a label with that object name.
    static QStringList rowTexts(const BackupsView &view, const QString &objectName)
    {
        QStringList texts;
        const auto *list = view.findChild<QListWidget *>(QStringLiteral("backupList"));
        for (int row = 0; row < list->count(); ++row)
            texts << list->itemWidget(list->item(row))->findChild<QLabel *>(objectName)->text();
        return texts;
    }

    // Returns the row's first push button, which the tests take as its Restore button.
    static QPushButton *restoreButton(const BackupsView &view, int row)
    {
        const auto *list = view.findChild<QListWidget *>(QStringLiteral("backupList"));
        return list->itemWidget(list->item(row))->findChild<QPushButton *>();
    }

    // False both when no such label exists and when it exists but is hidden, so callers need not
    // know whether a page was ever built.
    static bool showsPage(const BackupsView &view, const QString &labelName)
    {
        const auto *label = view.findChild<QLabel *>(labelName);
        return label && label->isVisible();
    }

    // Declared before store and context so that it is constructed first; the store's database path
    // is taken from it.
    QTemporaryDir dir;
    HubStore store{dir.filePath(QStringLiteral("hub.sqlite"))};
    ModelContext context{store};
    int passes = 0;
};

} // namespace

// With no profile records the view must show only the noBrowsers page at its base size of 450 by
// 400, with no selection.
TEST_F(BackupsViewTest, WithoutProfilesSaysSoAndShowsNothingElse)
{
    const auto view = open();
    EXPECT_EQ(view->size(), QSize(450, 400));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Backups Manager"));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("subtitle"))->text(),
              QStringLiteral("Safely restore bookmarks from rotating and daily backups."));
    EXPECT_TRUE(showsPage(*view, QStringLiteral("noBrowsers")));
    EXPECT_FALSE(view->findChild<QComboBox *>(QStringLiteral("profilePicker"))->isVisible());
    EXPECT_FALSE(showsPage(*view, QStringLiteral("noBackups")));
    EXPECT_FALSE(view->findChild<QListWidget *>(QStringLiteral("backupList"))->isVisible());
    EXPECT_FALSE(view->selectedConfigId().has_value());
}

TEST_F(BackupsViewTest, OpensOnTheFirstBrowserByNameAndListsItsBackupsNewestFirst)
{
    // Inserted in a different order from the expected picker order, so the test proves the picker
    // sorts by its "browser - profile" text instead of keeping insertion order.
    const BrowserConfigPtr firefox = addProfile("org.mozilla.firefox", "Mozilla Firefox", "default-release", "places.sqlite");
    const BrowserConfigPtr chromium = addProfile("org.chromium.Chromium", "Chromium", "Default", "Bookmarks");
    addProfile("com.google.Chrome", "Google Chrome", "Default", "Bookmarks");
    // The live file itself must not appear among the backups; only the .backup.N and
    // .backup.daily.* files should be listed.
    write(chromium->bookmarkFilePath, "live", 9);
    write(chromium->bookmarkFilePath + ".backup.daily.2024-03-05", "d5", 5);
    write(chromium->bookmarkFilePath + ".backup.1", "r1", 8);
    write(firefox->bookmarkFilePath + ".backup.1", "f1", 8);

    const auto view = open();
    auto *picker = view->findChild<QComboBox *>(QStringLiteral("profilePicker"));
    ASSERT_TRUE(picker->isVisible());
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries << picker->itemText(i);
    EXPECT_EQ(entries, (QStringList{"Chromium - Default", "Google Chrome - Default", "Mozilla Firefox - default-release"}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Chromium - Default"));
    EXPECT_EQ(view->selectedConfigId(), chromium->id);

    // Newest first by modification time: backup.1 (day 8) stands above the daily backup (day 5).
    EXPECT_EQ(rowTexts(*view, "backupName"), (QStringList{"Bookmarks.backup.1", "Bookmarks.backup.daily.2024-03-05"}));
    EXPECT_EQ(rowTexts(*view, "badge"), (QStringList{"Rotating", "Daily"}));
    for (const QString &modified : rowTexts(*view, "modified"))
        EXPECT_TRUE(modified.startsWith(QStringLiteral("Modified: ")) && modified.contains(QLatin1String("24"))) << modified.toStdString();
    EXPECT_EQ(restoreButton(*view, 0)->text(), QStringLiteral("Restore"));

    // A profile without backups, then one with, chosen in the picker.
    emit picker->activated(1);
    EXPECT_TRUE(view->backups().empty());
    EXPECT_TRUE(showsPage(*view, QStringLiteral("noBackups")));
    emit picker->activated(2);
    EXPECT_EQ(rowTexts(*view, "backupName"), QStringList{"places.sqlite.backup.1"});
    EXPECT_FALSE(showsPage(*view, QStringLiteral("noBackups")));
}

TEST_F(BackupsViewTest, RestoreShowsTheOutcomeReloadsAndAsksForAPass)
{
    const BrowserConfigPtr chromium = addProfile("org.chromium.Chromium", "Chromium", "Default", "Bookmarks");
    // Real Chromium bookmark data, so the restore has valid content to put back over the live
    // file.
    const QByteArray earlier = test::readFile(test::dataPath("chromium/Bookmarks.json"));
    write(chromium->bookmarkFilePath, "live", 9);
    write(chromium->bookmarkFilePath + ".backup.daily.2024-03-01", earlier, 1);
    const auto view = open();

    QTest::mouseClick(restoreButton(*view, 0), Qt::LeftButton);
    // The live file must now hold exactly the backup's bytes.
    EXPECT_EQ(test::readFile(chromium->bookmarkFilePath), earlier);
    EXPECT_EQ(view->alertMessage(), QStringLiteral("Successfully restored Bookmarks.backup.daily.2024-03-01 over live bookmarks."));
    EXPECT_EQ(passes, 1);
    // Before the click there was no rotating backup; after the reload one named Bookmarks.backup.1
    // is expected to exist.
    EXPECT_TRUE(rowTexts(*view, "backupName").contains("Bookmarks.backup.1"));

    // The outcome shows in a message box whose informative text equals alertMessage(); clicking
    // its default OK button must hide it and clear isAlertShown().
    auto *alert = view->findChild<QMessageBox *>(QStringLiteral("statusAlert"));
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Status"));
    EXPECT_EQ(alert->informativeText(), *view->alertMessage());
    ASSERT_TRUE(view->isAlertShown());
    QTest::mouseClick(alert->defaultButton(), Qt::LeftButton);
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(view->isAlertShown());
    EXPECT_FALSE(alert->isVisible());
}

// Passes compute on the engine's own thread: the restore's pass goes to the
// application's one engine, never to a second one beside it.
TEST_F(BackupsViewTest, ARestoreAsksTheApplicationsEngineForItsPass)
{
    // Records each triggerSync call in place of a real engine, so the test can see exactly what
    // the restore asked for.
    struct Trigger : SyncTrigger {
        void triggerSync(const QStringList &changedPaths, bool forceImmediate) override
        {
            calls.push_back({changedPaths, forceImmediate});
        }
        std::vector<std::pair<QStringList, bool>> calls;
    } engine;
    WriteQueue writeQueue(std::make_unique<test::FakeRunningApplications>());
    // The view is built from an AppViewModel in this test, not from a BackupRestorer, so the pass
    // goes through the view model's engine.
    AppViewModel viewModel(writeQueue);
    viewModel.setSyncEngine(&engine);
    // Brave: no browser a test starts is taken for it.
    const BrowserConfigPtr brave = addProfile("com.brave.Browser", "Brave", "Default", "Bookmarks");
    write(brave->bookmarkFilePath, "live", 9);
    write(brave->bookmarkFilePath + ".backup.1", test::readFile(test::dataPath("chromium/Bookmarks.json")), 1);
    BackupsView view(context, viewModel);
    view.show();

    QTest::mouseClick(restoreButton(view, 0), Qt::LeftButton);
    ASSERT_TRUE(view.alertMessage());
    EXPECT_TRUE(view.alertMessage()->startsWith(QStringLiteral("Successfully restored"))) << view.alertMessage()->toStdString();
    // The call reaches the engine only after a turn of the event loop; checking before this would
    // find it empty.
    QCoreApplication::processEvents();
    // Exactly one call is expected, with no changed paths and without forcing an immediate pass.
    const std::vector<std::pair<QStringList, bool>> expected{{QStringList(), false}};
    EXPECT_EQ(engine.calls, expected);
    // No SyncEngine may have been created under the view model as a second engine.
    EXPECT_TRUE(viewModel.findChildren<SyncEngine *>().isEmpty());
}

TEST_F(BackupsViewTest, FailedRestoreSaysWhyAndKeepsTheList)
{
    const BrowserConfigPtr chromium = addProfile("org.chromium.Chromium", "Chromium", "Default", "Bookmarks");
    write(chromium->bookmarkFilePath, "live", 9);
    write(chromium->bookmarkFilePath + ".backup.1", "one", 8);
    const auto view = open();
    // The entry's id is kept so the test can show that a failed restore leaves the listed entries
    // as they were.
    const QUuid listedId = view->backups().front().id;
    // Deleted after the view listed it, so the restore of an entry the view still shows has to
    // fail.
    QFile::remove(chromium->bookmarkFilePath + ".backup.1");

    QTest::mouseClick(restoreButton(*view, 0), Qt::LeftButton);
    ASSERT_TRUE(view->alertMessage().has_value());
    EXPECT_TRUE(view->alertMessage()->startsWith(QStringLiteral("Restore failed: ")));
    EXPECT_TRUE(view->isAlertShown());
    EXPECT_EQ(view->backups().front().id, listedId);
    // A failed restore must leave the live file untouched and must not count a pass.
    EXPECT_EQ(test::readFile(chromium->bookmarkFilePath), "live");
    EXPECT_EQ(passes, 0);
}

TEST_F(BackupsViewTest, FollowsTheProfileRecords)
{
    // Opened before any record exists; the view has to pick up the later insert on its own. No
    // live file is written here, so the backup is listed without one.
    const auto view = open();
    const BrowserConfigPtr chromium = addProfile("org.chromium.Chromium", "Chromium", "Default", "Bookmarks");
    write(chromium->bookmarkFilePath + ".backup.1", "one", 8);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->selectedConfigId(), chromium->id);
    EXPECT_EQ(view->backups().size(), 1u);

    // Once the record is gone, the next reload lists nothing.
    context.remove(chromium);
    QCoreApplication::processEvents();
    // A removed record does not by itself reload the list; only the explicit loadBackups call
    // empties it and brings back the noBrowsers page.
    EXPECT_EQ(view->backups().size(), 1u);
    view->loadBackups();
    EXPECT_TRUE(view->backups().empty());
    EXPECT_TRUE(showsPage(*view, QStringLiteral("noBrowsers")));
}

TEST_F(BackupsViewTest, SecondaryTextsDrawInTheSecondaryColourWhereverTheyStand)
{
    const BrowserConfigPtr chromium = addProfile("org.chromium.Chromium", "Chromium", "Default", "Bookmarks");
    write(chromium->bookmarkFilePath + ".backup.1", "one", 8);
    const auto view = open();
    // The expected secondary colour is taken from the view's own palette, so the test holds under
    // any platform theme.
    const QColor secondary = SystemColors::secondary(view->palette());
    const QColor text = view->palette().color(QPalette::WindowText);
    // The rows stand in a list, whose base colour makes a label draw in the
    // palette's Text colour rather than WindowText.
    const struct {
        const char *label;
        QColor colour;
    } cases[] = {{"subtitle", secondary}, {"backupName", text}, {"modified", secondary}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto *label = view->findChild<QLabel *>(QString::fromLatin1(c.label));
        ASSERT_NE(label, nullptr);
        // Compares the colour of the role the label actually draws with, not always WindowText,
        // which is why backupName expects the palette's WindowText colour only through the list
        // case explained above.
        EXPECT_EQ(label->palette().color(label->foregroundRole()), c.colour);
    }
}

// A larger desktop font (qt6ct's is 12 points, 16 pixels): the window grows
// with its texts, so that the list does not scroll sideways and each
// "Restore" shows whole.
TEST_F(BackupsViewTest, TheWindowGrowsWithTheDesktopFont)
{
    // Two backups with names of different lengths, so both row layouts are checked at each font
    // size.
    const BrowserConfigPtr firefox = addProfile("org.mozilla.firefox", "Firefox", "default-release", "places.sqlite");
    write(firefox->bookmarkFilePath + ".backup.1", "one", 8);
    write(firefox->bookmarkFilePath + ".backup.daily.2024-03-05", "d5", 5);
    // Desktops give the font in points or in pixels.
    struct DesktopFont {
        // Initialised before the constructor body runs, so the application font is saved before it
        // is changed.
        QFont saved = QApplication::font();
        explicit DesktopFont(const QString &size)
        {
            QFont font = saved;
            // chopped(2) drops the two-letter unit, e.g. "20px" becomes a pixel size of 20 and
            // "12pt" a point size of 12.
            if (size.endsWith(QLatin1String("pt")))
                font.setPointSizeF(size.chopped(2).toDouble());
            else
                font.setPixelSize(size.chopped(2).toInt());
            QApplication::setFont(font);
        }
        // Restores the saved font so that later iterations and later tests start from the desktop
        // default.
        ~DesktopFont() { QApplication::setFont(saved); }
    };
    for (const char *size : {"9pt", "12pt", "16pt", "20px", "24px"}) {
        SCOPED_TRACE(size);
        const DesktopFont font(QString::fromLatin1(size));
        // A fresh view for each size, so it lays itself out under that font from the start.
        const auto view = open();
        QCoreApplication::processEvents();

        // The base width of 450 is the floor; larger fonts may only widen the window.
        EXPECT_GE(view->width(), 450);
        const auto *list = view->findChild<QListWidget *>(QStringLiteral("backupList"));
        ASSERT_EQ(list->count(), 2);
        // A maximum of zero means the horizontal scroll bar has no range, so the list cannot
        // scroll sideways.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "the list scrolls sideways";
        for (int row = 0; row < list->count(); ++row) {
            const QPushButton *restore = restoreButton(*view, row);
            EXPECT_GE(restore->width(), restore->sizeHint().width()) << "Restore is cut";
            // The button's rectangle, mapped into viewport coordinates, must lie wholly inside the
            // visible viewport.
            EXPECT_TRUE(list->viewport()->rect().contains(
                QRect(restore->mapTo(list->viewport(), QPoint(0, 0)), restore->size())))
                << "Restore lies outside the list";
            const auto *name = list->itemWidget(list->item(row))->findChild<QLabel *>(QStringLiteral("backupName"));
            EXPECT_GE(name->width(), name->sizeHint().width()) << name->text().toStdString() << " is cut";
        }
    }
}
