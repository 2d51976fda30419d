#pragma once

#include "parsers/BrowserParser.h"

namespace plovermantle {

// The "Bookmarks" JSON file of a Chrome-family profile (Chrome, Brave, Edge,
// Vivaldi, Opera, Chromium).
class ChromeParser final : public BrowserParser {
public:
    using BrowserParser::BrowserParser;

    // Strict: a missing required key or a value of the wrong JSON type
    // anywhere fails the whole read. Entries come in pre-order, roots in the
    // order bookmark bar, other, synced; the deletion folder at the top of a
    // root is skipped and takes no position. As in Chromium, only a folder's
    // children are read, and invalid UTF-8 reads as U+FFFD (which the writer
    // then writes, as Chromium saves it).
    std::vector<BookmarkNode> read() override;

    // Edits the file's own JSON tree: matched entries keep their "id",
    // "guid", "date_added" and every key this program does not use; entries
    // gone from the hub move into the deletion folder, first in "other".
    // Backs the file up first and replaces it atomically. A file Chromium
    // would load nothing of (nested too deep) is refused and left as it was;
    // hub folders nested too deep are refused before the backup.
    using BrowserParser::write;
    void write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent) override;

    // A copy reads when this reader reads it.
    void checkCopy(const QString &path) const override;

    // The copy Chromium keeps beside "Bookmarks"; see write().
    static QString encryptedCopyPath(const QString &bookmarksPath);
};

} // namespace plovermantle
