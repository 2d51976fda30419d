#pragma once

#include "parsers/BrowserParser.h"

#include <QString>
#include <optional>
#include <vector>

namespace plovermantle {

class PathIdBuilder;

// Safari's "Bookmarks.plist", which holds every Safari profile. The default
// profile is the bookmarks bar ("bookmark_bar") and the bookmarks menu
// ("other"); a named profile is the first top-level folder with its name,
// read under "bookmark_bar".
class SafariParser : public BrowserParser {
public:
    static inline const QString kDefaultProfile = QStringLiteral("Default");

    SafariParser(QString filePath, QString profileName);

    const QString &profileName() const { return m_profileName; }
    bool isDefaultProfile() const { return m_profileName == kDefaultProfile; }

    // Binary or XML. A root or top-level list of another shape, or a named
    // profile without its folder, reads as empty. Throws Error.
    std::vector<BookmarkNode> read() override;

    // Rebuilds the profile's folders from the hub's tree, keeping Safari's
    // UUIDs of the entries it finds again, and writes the file as a binary
    // list, atomically, after a backup. Throws Error, leaving the file whole.
    using BrowserParser::write;
    void write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent) override;

    // A copy reads when this reader reads the profile from it.
    void checkCopy(const QString &path) const override;

    // The default profile holds the bar and the menu; a named profile only
    // its folder, read as the bar.
    QStringList writableRoots() const override;

private:
    // Appends the records of the profile in the list under `root` (a
    // PlistRef or a PlistView::Ref, as every lookup below), their ids to be
    // made by `seenKeys`.
    template <typename Ref>
    void readFrom(Ref root, std::vector<BookmarkNode> &result, PathIdBuilder &seenKeys) const;

    // Appends the records of one entry and everything below it, in
    // pre-order; `parent` is the parent's position in `result`, or -1 for a
    // root's child. Returns whether the entry gave a record (skipped entries
    // take no position among their siblings).
    template <typename Ref>
    bool parseNode(Ref entry, qsizetype parent, const QString &prefix, int index, PathIdBuilder &seenKeys,
                   std::vector<BookmarkNode> &result) const;

    // A top-level list that holds the profile, and the root its entries are
    // read under.
    template <typename Ref>
    struct ProfileList {
        Ref entry;
        QString root;
    };

    // The top-level lists a read takes and a write rewrites, in file order:
    // for the default profile every "BookmarksBar" and "BookmarksMenu" (a
    // damaged file may repeat them), for a named profile the first entry
    // titled with its name.
    template <typename Ref>
    std::vector<ProfileList<Ref>> profileLists(const std::vector<Ref> &topLevel) const;

    QString m_profileName;
};

} // namespace plovermantle
