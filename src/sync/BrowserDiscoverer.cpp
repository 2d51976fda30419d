/*
 * Builds the list of bookmark-bearing browser profiles by reading each browser's small metadata
 * files: Safari's bookmark property list, the Chromium family's "Local State" and "auth_account"
 * files, and Firefox's profile-group databases and profile folders. discover() runs Safari first
 * and keeps its success as the access flag. It then scans each Chromium browser and Firefox, but
 * only those the locator finds installed, and every step appends to one vector. File-reading
 * helpers report failure as an empty result, nullopt or a logged false, so an unreadable or
 * malformed file only drops the profiles it would have named.
 */
#include "sync/BrowserDiscoverer.h"

#include "base/BundleIds.h"
#include "base/Error.h"
#include "base/Log.h"
#include "base/RegularFile.h"
#include "models/Identifiers.h"
#include "parsers/PlistView.h"
#include "parsers/SafariPlistKeys.h"
#include "platform/ApplicationLocator.h"
#include "platform/BrowserLayout.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace plovermantle {

namespace {

using Json = nlohmann::json;

// Used as a folder name and display name when "Local State" names nothing, as Safari's first
// profile, and as the last fallback for a blank name.
const QString kDefaultProfileName = QStringLiteral("Default");
// Top-level lists of Safari's bookmark file that are not profiles.
const QStringList kSafariExcludedFolderTitles = {
    QStringLiteral("History"), QStringLiteral("BookmarksBar"), QStringLiteral("BookmarksMenu"),
    QStringLiteral("com.apple.ReadingList")};

// Lets callers skip the failure reason; `error` is written only when the read fails and a pointer
// was given.
std::optional<QByteArray> readWholeFile(const QString &path, QString *error = nullptr)
{
    QString reason;
    std::optional<QByteArray> bytes = RegularFile::readWhole(path, reason);
    if (!bytes && error)
        *error = reason;
    return bytes;
}

// The false argument turns off exceptions: bad bytes give a discarded value, which fails every
// is_object() check the callers make, so malformed JSON reads as no data.
Json parseJson(const QByteArray &bytes)
{
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Passes the length explicitly, so the conversion does not stop at an embedded NUL.
QString textOf(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Empty once spaces and tabs are cut from both ends.
bool isBlank(const QString &name)
{
    // An empty name counts as blank, since all_of over no characters is true; newlines and other
    // whitespace make a name non-blank.
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// A name from a browser's metadata that may be joined to a path as one folder.
bool isPlainFolderName(const QString &name)
{
    // Keeps dataFolder.filePath(name) exactly one level inside the data folder by rejecting empty,
    // ".", "..", slashes and embedded NUL.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// "Local State": profile folder name to display name, in the file's key order.
std::vector<std::pair<QString, QString>> chromiumProfileNames(const QString &localStatePath)
{
    std::vector<std::pair<QString, QString>> names;
    const std::optional<QByteArray> bytes = readWholeFile(localStatePath);
    if (!bytes)
        return names;
    const Json root = parseJson(*bytes);
    if (!root.is_object())
        return names;
    const auto profile = root.find("profile");
    if (profile == root.end() || !profile->is_object())
        return names;
    const auto infoCache = profile->find("info_cache");
    if (infoCache == profile->end() || !infoCache->is_object())
        return names;
    // A single non-object entry discards the whole cache, so the caller falls back to trying the
    // "Default" folder.
    for (const auto &item : infoCache->items()) {
        if (!item.value().is_object())
            return {};
    }
    // Entries without a string "name" are skipped one by one, unlike the non-object case above.
    for (const auto &item : infoCache->items()) {
        const auto name = item.value().find("name");
        if (name == item.value().end() || !name->is_string())
            continue;
        const QString folder = textOf(item.key());
        // Folder names come from a file: never let one lead out of the data folder.
        if (isPlainFolderName(folder))
            names.emplace_back(folder, nfc(textOf(name->get_ref<const std::string &>())));
    }
    return names;
}

// The non-empty "full_name" of a profile's "auth_account": a JSON object that
// may have other bytes around it.
std::optional<QString> accountName(const QString &authAccountPath)
{
    const std::optional<QByteArray> bytes = readWholeFile(authAccountPath);
    if (!bytes)
        return std::nullopt;
    // Cuts from the first '{' to the last '}', so `xx{"full_name":"A"}\n` parses as the object
    // alone; first >= last rejects a lone brace or '}' before '{'.
    const qsizetype first = bytes->indexOf('{');
    const qsizetype last = bytes->lastIndexOf('}');
    if (first < 0 || last < 0 || first >= last)
        return std::nullopt;
    const Json account = parseJson(bytes->mid(first, last - first + 1));
    if (!account.is_object())
        return std::nullopt;
    const auto fullName = account.find("full_name");
    if (fullName == account.end() || !fullName->is_string() || fullName->get_ref<const std::string &>().empty())
        return std::nullopt;
    return nfc(textOf(fullName->get_ref<const std::string &>()));
}

// The titles of the named profiles in Safari's bookmark file, in file order.
// Read the way the bookmarks are read, so a hostile file fails here as it
// does there; throws Error when the bytes are no usable property list.
QStringList safariProfileNames(QByteArray bytes)
{
    using namespace safari;
    // Only top-level children that are folders, with a non-empty title outside the excluded list,
    // count; a missing or non-dictionary child list gives no names rather than an error.
    return readPlist(std::move(bytes), [](auto root, qsizetype) {
        QStringList names;
        const auto children = root.item(kChildren).dictElements();
        if (!children)
            return names;
        for (const auto &child : *children) {
            const QString title = browserText(child.textAt(kTitle).value_or(QString()));
            if (child.item(kType).isText(kFolderType) && !title.isEmpty() && !kSafariExcludedFolderTitles.contains(title))
                names.append(title);
        }
        return names;
    });
}

void logSafariFailure(const QString &description)
{
    logLine(QStringLiteral("Failed to read Safari Bookmarks.plist: ") + description);
}

// Returns whether Safari's bookmark file could be read and parsed.
bool appendSafariProfiles(const BrowserLayout &layout, const QDir &home, std::vector<DiscoveredProfile> &profiles)
{
    // These early returns log nothing; only a failed read or parse below is logged.
    if (layout.safariAppPath.isEmpty() || !QFileInfo::exists(layout.safariAppPath))
        return false;
    const QString path = home.filePath(layout.safariBookmarksFile);
    if (!QFileInfo::exists(path))
        return false;
    QString error;
    std::optional<QByteArray> bytes = readWholeFile(path, &error);
    if (!bytes) {
        logSafariFailure(error);
        return false;
    }
    const auto append = [&](const QString &name) {
        profiles.push_back({BundleIds::kSafari, QStringLiteral("Safari"), name, path, layout.safariAppPath});
    };
    // The "Default" row is added before parsing, so it stays in the list even when the parse
    // throws and false is returned.
    append(kDefaultProfileName);
    try {
        // The names are computed in full before the loop runs, so a throw appends none of them;
        // the buffer is moved in rather than copied.
        for (const QString &name : safariProfileNames(*std::move(bytes)))
            append(name);
    } catch (const Error &error) {
        logSafariFailure(error.description());
        return false;
    }
    return true;
}

void appendChromiumProfiles(const BrowserEntry &browser, const QString &appPath, const QDir &home,
                            std::vector<DiscoveredProfile> &profiles)
{
    const QDir dataFolder(home.filePath(browser.dataFolder));
    std::vector<std::pair<QString, QString>> names = chromiumProfileNames(dataFolder.filePath(QStringLiteral("Local State")));
    // When "Local State" is unreadable or names nothing usable, the "Default" folder is still
    // tried.
    if (names.empty())
        names.emplace_back(kDefaultProfileName, kDefaultProfileName);
    for (const auto &[folder, displayName] : names) {
        const QString profileFolder = dataFolder.filePath(folder);
        const QString bookmarkPath = profileFolder + QStringLiteral("/Bookmarks");
        // A listed profile without a Bookmarks file adds nothing.
        if (!QFileInfo::exists(bookmarkPath))
            continue;
        QString profileName = displayName;
        // Only a generic or blank display name is replaced by the account's full name: display
        // "Default" with full_name "Sam" becomes "Sam", while "Work" stays "Work".
        if (displayName == kDefaultProfileName || isBlank(displayName)) {
            if (std::optional<QString> account = accountName(profileFolder + QStringLiteral("/auth_account")))
                profileName = *account;
        }
        // A blank display name with no usable account ends as "Default".
        if (isBlank(profileName))
            profileName = kDefaultProfileName;
        profiles.push_back({browser.bundleId, browser.browserName, profileName, bookmarkPath, appPath});
    }
}

// Hidden and system entries are listed too, so dot-named folders and databases are not missed.
const QDir::Filters kAllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Adds the rows of one profile-group database (profile path relative to the
// data folder, to name); a database that cannot be read adds nothing.
void readProfileGroup(const QString &path, QHash<QString, QString> &names)
{
    // SQLite opens what it is given in a way that waits on a FIFO for ever.
    if (!RegularFile(path).isOpen())
        return;
    // Rows collect in a local hash and merge only after the whole query finishes, so a database
    // that fails partway adds none of its rows. Within one file a later row with the same path
    // overwrites an earlier one.
    try {
        SQLite::Database database(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(database, "SELECT path, name FROM Profiles");
        QHash<QString, QString> rows;
        while (query.executeStep()) {
            const SQLite::Column profilePath = query.getColumn(0);
            const SQLite::Column name = query.getColumn(1);
            if (profilePath.isNull() || name.isNull())
                continue;
            const QString key = QString::fromUtf8(profilePath.getText(), profilePath.getBytes());
            rows.insert(key, nfc(QString::fromUtf8(name.getText(), name.getBytes())));
        }
        // QHash::insert of another hash replaces shared keys, so a later database wins for the
        // same profile path.
        names.insert(rows);
    } catch (const SQLite::Exception &) {
        // Not a database, no Profiles table, locked: its names stay unknown.
    }
}

void appendFirefoxProfiles(const BrowserLayout &layout, const QString &appPath, const QDir &home,
                           std::vector<DiscoveredProfile> &profiles)
{
    const BrowserEntry &firefox = layout.firefox;
    const QDir dataFolder(home.filePath(firefox.dataFolder));

    QHash<QString, QString> groupNames;
    const QDir groups(dataFolder.filePath(QStringLiteral("Profile Groups")));
    // Databases are read in name order, which fixes which file's name wins on a shared path.
    for (const QString &entry : groups.entryList(kAllEntries, QDir::Name)) {
        if (entry.endsWith(u".sqlite"))
            readProfileGroup(groups.filePath(entry), groupNames);
    }

    const QString &subfolder = layout.firefoxProfilesFolder;
    // An empty subfolder setting means profile folders sit directly in the data folder.
    const QDir profilesFolder(subfolder.isEmpty() ? dataFolder.path() : dataFolder.filePath(subfolder));
    for (const QString &entry : profilesFolder.entryList(kAllEntries, QDir::Name)) {
        const QString bookmarkPath = profilesFolder.filePath(entry) + QStringLiteral("/places.sqlite");
        if (!QFileInfo::exists(bookmarkPath))
            continue;
        // Matches the profile-group path column, which is relative to the data folder and so
        // includes the subfolder when one is set.
        const QString key = subfolder.isEmpty() ? entry : subfolder + u'/' + entry;
        QString profileName;
        // A group name wins; otherwise the text after the first dot is used, so
        // "ab12.default-release" gives "default-release", and a folder without a dot is used
        // whole.
        if (const auto named = groupNames.constFind(key); named != groupNames.constEnd())
            profileName = *named;
        else if (const qsizetype dot = entry.indexOf(u'.'); dot >= 0)
            profileName = nfc(entry.mid(dot + 1));
        else
            profileName = nfc(entry);
        profiles.push_back({firefox.bundleId, firefox.browserName, profileName, bookmarkPath, appPath});
    }
}

} // namespace

BrowserDiscoverer::Discovery BrowserDiscoverer::discover()
{
    // Uses the running platform's layout and application lookup.
    return discover(browserLayout(), applicationLocator());
}

BrowserDiscoverer::Discovery BrowserDiscoverer::discover(const BrowserLayout &layout, ApplicationLocator &locator)
{
    Discovery discovery;
    std::vector<DiscoveredProfile> &profiles = discovery.profiles;
    const QDir home(QDir::homePath());

    // Safari is found through the layout's app path, not the locator.
    discovery.isSafariAccessGranted = appendSafariProfiles(layout, home, profiles);

    for (const BrowserEntry &browser : layout.chromiumBrowsers) {
        // A Chromium browser is scanned only when the locator finds its app, and that app's path
        // is recorded with each profile.
        if (const std::optional<InstalledApplication> app = locator.find(browser.bundleId))
            appendChromiumProfiles(browser, app->path, home, profiles);
    }

    if (const std::optional<InstalledApplication> app = locator.find(layout.firefox.bundleId))
        appendFirefoxProfiles(layout, app->path, home, profiles);

    return discovery;
}

} // namespace plovermantle
