#pragma once

#include "parsers/BrowserParser.h"

namespace plovermantle {

// A Firefox profile's "places.sqlite". Reads go through temporary copies of
// the database and its write-ahead log, so a running Firefox is never
// disturbed; writes rebuild the toolbar, the menu and the unfiled folder in
// one transaction, and only while no other process holds the profile.
class FirefoxParser final : public BrowserParser {
public:
    explicit FirefoxParser(QString filePath);

    std::vector<BookmarkNode> read() override;
    using BrowserParser::write;
    void write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent) override;
    // Firefox has no place for mobile bookmarks.
    QStringList writableRoots() const override;
    // The database and its write-ahead log: what a read gives depends on them.
    QStringList sourceFiles() const override;
    // While Firefox runs it holds the profile's lock.
    bool isInUse() const override;
    // The write-ahead log and its index.
    QStringList companionFiles() const override;
    // A copy reads when it is a sound places database (PlacesCheck).
    void checkCopy(const QString &path) const override;
    // Firefox stores an address as its URL parser writes it.
    bool sameUrl(const std::optional<QString> &a, const std::optional<QString> &b) const override;

    // True while another process holds the fcntl lock Firefox keeps on the
    // profile's ".parentlock".
    static bool isProfileLocked(const QString &profileFolder);

protected:
    // A consistent copy of the database as Firefox sees it, with what its
    // log holds, made by SQLite's online backup into the empty `target`; a
    // file SQLite can't read is copied byte for byte.
    bool copyForBackup(const QString &target, QString &error) const override;
};

} // namespace plovermantle
