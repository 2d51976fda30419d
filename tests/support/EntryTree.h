#pragma once

#include "FirefoxTestProfile.h"
#include "parsers/PlistNode.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Trees of entries for tests to put into the bookmark files of each format.
namespace plovermantle::test {

// An entry of a tree: a bookmark when it has a URL, else a folder.
struct Entry {
    QString title;
    std::optional<QString> url;
    std::vector<Entry> children;
};

// A Chrome-family file holding the bar's and "other"'s trees; ids count up from 4.
QByteArray chromeFileOf(const std::vector<Entry> &bar, const std::vector<Entry> &other);

// Adds the entries below the folder row `parent` of a Firefox profile.
void addFirefoxEntries(const Profile &profile, qint64 parent, const std::vector<Entry> &entries);

// The entries as Safari keeps them; UUIDs count up from `nextUuid`.
PlistNode safariEntries(const std::vector<Entry> &entries, int &nextUuid);

} // namespace plovermantle::test
