// A generated profile set as real collections look: folders named "New
// folder", "Imported" and the like repeat among siblings, and each profile
// holds its own variant of one tree (entries dropped, added, swapped). Two
// Chrome-family profiles and Firefox are switched on at once; the first pass
// merges them and writes each file once, the second finds nothing to do.
#include "ChromeFiles.h"
#include "EngineTearDown.h"
#include "EntryTree.h"
#include "FakeRunningApplications.h"
#include "FirefoxTestProfile.h"
#include "IsolatedSettings.h"
#include "RealChromium.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "TreeLines.h"
#include "base/BundleIds.h"
#include "base/Clock.h"
#include "models/Identifiers.h"
#include "parsers/ParserFactory.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <random>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

// The id of the one set that all three profiles join.
const QString kSet = QStringLiteral("SET");

using test::Entry;

// One profile's tree: "bar" goes to Chrome's bookmark bar or Firefox's toolbar, "other" to
// Chrome's other bookmarks or Firefox's menu.
struct Tree {
    std::vector<Entry> bar;
    std::vector<Entry> other;
};

// Makes the shared tree and each profile's variant of it, from fixed seeds.
class Generator {
public:
    // The generator is seeded, so every run builds exactly the same trees.
    explicit Generator(unsigned seed) : m_random(seed) {}

    // The bar is built in its own statement before "other", because the order arguments are
    // evaluated in is unspecified and would change which random draws each part gets.
    Tree shared()
    {
        std::vector<Entry> bar = topLevel(50);
        return {std::move(bar), topLevel(15)};
    }

    // Each entry is dropped now and then, new ones come in, and siblings
    // swap places: what two profiles of one person drift into.
    Tree variantOf(const Tree &tree)
    {
        std::vector<Entry> bar = vary(tree.bar, 0);
        return {std::move(bar), vary(tree.other, 0)};
    }

private:
    // Only five folder names, so sibling folders with the same name are common.
    static inline const QStringList kFolderNames{"New folder", "Imported", "Bookmarks", "Misc", "Reading list"};

    // Returns a value in [0, below); below must be at least 1, which every caller ensures.
    int roll(int below) { return int(m_random() % unsigned(below)); }

    Entry bookmark()
    {
        const int site = roll(40);
        const int page = roll(30);
        return {QStringLiteral("Page %1-%2").arg(site).arg(page),
                QStringLiteral("https://site%1.example/page%2").arg(site).arg(page), {}};
    }

    // Each folder holds 3 to 8 children; below depth 3 each child is a subfolder with a 1 in 4
    // chance, so nesting stops at depth 3.
    Entry folder(int depth)
    {
        Entry folder{kFolderNames[roll(int(kFolderNames.size()))], std::nullopt, {}};
        const int count = 3 + roll(6);
        for (int i = 0; i < count; ++i)
            folder.children.push_back(depth < 3 && roll(4) == 0 ? this->folder(depth + 1) : bookmark());
        return folder;
    }

    // About 6 in 10 top-level entries are folders, the rest bookmarks.
    std::vector<Entry> topLevel(int count)
    {
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(roll(10) < 6 ? folder(1) : bookmark());
        return entries;
    }

    // Folders are recognised by having no URL and are varied recursively; bookmarks are copied
    // unchanged apart from being dropped 12 times in 100.
    std::vector<Entry> vary(const std::vector<Entry> &entries, int depth)
    {
        std::vector<Entry> result;
        for (const Entry &entry : entries) {
            if (roll(100) < 12)
                continue;
            Entry kept = entry;
            if (!kept.url)
                kept.children = vary(entry.children, depth + 1);
            result.push_back(std::move(kept));
        }
        // One roll a statement: the sequence must not depend on the compiler.
        if (roll(10) == 0) {
            // The place runs from 0 to the size, so the new entry may also be appended at the end.
            const int place = roll(int(result.size()) + 1);
            Entry added = roll(2) ? bookmark() : folder(depth + 1);
            result.insert(result.begin() + place, std::move(added));
        }
        // The swap happens 15 times in 100; a and b can be equal, and then nothing changes.
        if (result.size() > 1 && roll(100) < 15) {
            const size_t a = size_t(roll(int(result.size())));
            const size_t b = size_t(roll(int(result.size())));
            std::swap(result[a], result[b]);
        }
        return result;
    }

    std::mt19937 m_random;
};

// Per folder (its path id, or the root's prefix at the top) and URL key: how
// many entries of that address it holds.
using Counts = QHash<QString, QHash<QString, int>>;

// Folders are not counted, only bookmarks; URLs are normalised first, so two spellings of one
// address count as the same address.
Counts countsOf(const std::vector<BookmarkNode> &read)
{
    Counts counts;
    for (const BookmarkNode &node : read) {
        if (node.url)
            ++counts[node.parentId.value_or(node.id.section(':', 0, 0))][normalizeURL(*node.url)];
    }
    return counts;
}

class GeneratedSetFirstSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Routes the code's time through the manual clock, which pass() moves forward.
        setClock(&clock);
        viewModel.setSyncState(SyncState::active);
        viewModel.setFullDiskAccessGranted(true);

        // The draws happen in a fixed order: Chrome's variant, then Chromium's, then Firefox's.
        // Reordering these calls changes which tree each profile gets.
        Generator generator(24);
        const Tree shared = generator.shared();
        const auto chromeFile = [&] {
            // Each call draws a new variant, so Chrome and Chromium get different trees.
            const Tree tree = generator.variantOf(shared);
            return test::chromeFileOf(tree.bar, tree.other);
        };
        const QString chrome = home.writeFile(".config/google-chrome/Default/Bookmarks", chromeFile());
        const QString chromium = home.writeFile(".config/chromium/Default/Bookmarks", chromeFile());
        places = std::make_unique<test::Profile>(home.makeFolder(".mozilla/firefox/g.default-release"));
        places->clearBookmarks();
        const Tree firefox = generator.variantOf(shared);
        test::addFirefoxEntries(*places, test::kToolbar, firefox.bar);
        test::addFirefoxEntries(*places, test::kMenu, firefox.other);

        context.insert(std::make_shared<ProfileSet>(ProfileSet{kSet, "Set 1"}));
        // Each config's id is the bundle id, a colon and the profile name; all three are switched
        // on and belong to kSet.
        for (const auto &[bundleId, browser, profile, path] :
             {std::tuple{BundleIds::kChrome, "Google Chrome", "Default", chrome},
              std::tuple{BundleIds::kChromium, "Chromium", "Default", chromium},
              std::tuple{BundleIds::kFirefox, "Firefox", "g.default-release", places->path}}) {
            auto config = std::make_shared<BrowserConfig>(
                BrowserConfig{bundleId + ":" + profile, bundleId, browser, profile, path, true, kSet});
            context.insert(config);
            configs.push_back(config);
        }
        context.save();
    }

    void TearDown() override { test::tearDownAfterPasses(engine); }

    void pass()
    {
        // Each pass runs one second after the previous one on the manual clock.
        clock.advance(1.0);
        engine.executeSync({});
        engine.finishPasses();
        QCoreApplication::processEvents();
    }

    static std::vector<BookmarkNode> read(const BrowserConfig &config) { return makeParser(config)->read(); }

    // Members are built in the order they are declared: the home comes before the hub store, whose
    // path lies inside it, and the engine comes last because it uses the context, view model and
    // write queue.
    test::TemporaryHome home;
    test::IsolatedSettings settings;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    test::LogCapture log;
    std::unique_ptr<test::Profile> places;
    std::vector<BrowserConfigPtr> configs;
    HubStore store{home.filePath(".local/share/Plovermantle/hub.sqlite")};
    ModelContext context{store};
    // No browser runs.
    WriteQueue writeQueue{std::make_unique<test::FakeRunningApplications>()};
    AppViewModel viewModel{writeQueue};
    SyncEngine engine{context, viewModel, writeQueue};
};

TEST_F(GeneratedSetFirstSync, EachProfileHoldsTheUnionOnceAndTheNextPassHasNothingToDo)
{
    // The union of the inputs: per folder and address, the most any profile holds.
    Counts allowed;
    // Adds up the entries read from all profiles, so the assertion below can check the generated
    // set is large (more than 2000 entries).
    size_t entries = 0;
    std::vector<QStringList> chromeEntriesBefore;
    for (const BrowserConfigPtr &config : configs) {
        const std::vector<BookmarkNode> before = read(*config);
        entries += before.size();
        const Counts counts = countsOf(before);
        // For each folder and address, the allowed count is the highest count any single profile
        // had. If one profile holds an address twice and another holds it once, two copies are
        // allowed.
        for (auto folder = counts.cbegin(); folder != counts.cend(); ++folder) {
            for (auto url = folder->cbegin(); url != folder->cend(); ++url)
                allowed[folder.key()][url.key()] = std::max(allowed[folder.key()][url.key()], url.value());
        }
        // The raw entry lines of each Chrome-family file are kept, in config order, to check later
        // that no id, guid, name or folder changed.
        if (config->bundleId != BundleIds::kFirefox)
            chromeEntriesBefore.push_back(cf::entryLines(test::readFile(config->bookmarkFilePath)));
    }
    ASSERT_GT(entries, 2000u);

    pass();
    // Three profiles means exactly three writes; more would mean a file was written twice.
    EXPECT_EQ(log.lines().filter("Successfully wrote").size(), 3) << "one write per file";
    EXPECT_EQ(log.lines().filter("Delete: ").join('\n'), "");
    const QStringList hub = test::hubTreeLines(context);
    for (const BrowserConfigPtr &config : configs) {
        SCOPED_TRACE(config->bundleId.toStdString());
        const std::vector<BookmarkNode> after = read(*config);
        QStringList beyondTheUnion;
        const Counts counts = countsOf(after);
        for (auto folder = counts.cbegin(); folder != counts.cend(); ++folder) {
            for (auto url = folder->cbegin(); url != folder->cend(); ++url) {
                // A count above the union means the merge duplicated an entry.
                if (url.value() > allowed[folder.key()][url.key()])
                    beyondTheUnion << QStringLiteral("%1 in %2: %3 of %4").arg(url.key(), folder.key())
                                          .arg(url.value()).arg(allowed[folder.key()][url.key()]);
            }
        }
        EXPECT_EQ(beyondTheUnion, QStringList());
        EXPECT_EQ(test::treeLines(after), hub) << "the profile holds the hub's tree";
    }
    // Indexes chromeEntriesBefore; both loops skip Firefox and go through configs in the same
    // order, so the indexes match.
    size_t chrome = 0;
    for (const BrowserConfigPtr &config : configs) {
        if (config->bundleId == BundleIds::kFirefox)
            continue;
        SCOPED_TRACE(config->bundleId.toStdString());
        const QStringList written = cf::entryLines(test::readFile(config->bookmarkFilePath));
        // The written files must not contain the folder that holds deleted entries.
        EXPECT_EQ(written.filter(kDeletionFolderTitle).join('\n'), "");
        QStringList lost;
        for (const QString &entry : chromeEntriesBefore[chrome++]) {
            if (!written.contains(entry))
                lost << entry;
        }
        EXPECT_EQ(lost, QStringList()) << "entries whose id, guid, name or folder changed";
    }

    // The record count and the file bytes are captured so the second pass can be shown to change
    // neither.
    const qsizetype records = viewModel.diffHistory().size();
    std::vector<QByteArray> files;
    for (const BrowserConfigPtr &config : configs)
        files.push_back(test::readFile(config->bookmarkFilePath));
    log.clear();
    pass();
    EXPECT_EQ(log.lines().filter("SyncEngine [").join('\n'), "");
    EXPECT_EQ(log.lines().filter("Successfully wrote").join('\n'), "");
    EXPECT_EQ(viewModel.diffHistory().size(), records);
    for (size_t i = 0; i < configs.size(); ++i)
        EXPECT_TRUE(test::readFile(configs[i]->bookmarkFilePath) == files[i]) << configs[i]->bundleId.toStdString();
}

TEST_F(GeneratedSetFirstSync, ChromiumLoadsTheFilesTheFirstPassWrote)
{
    // Needs a real Chromium, chromedriver and curl to load the written files.
    if (!test::chromiumInstalled())
        GTEST_SKIP() << "chromium, chromedriver or curl is not installed";
    pass();
    // Each config directory written by the first pass must load in Chromium just as it was
    // written.
    test::expectChromiumLoadsAsWritten(home.filePath(".config/google-chrome"));
    test::expectChromiumLoadsAsWritten(home.filePath(".config/chromium"));
}

} // namespace
