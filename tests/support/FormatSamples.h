#pragma once

#include <QByteArray>

namespace plovermantle::test {

// A live browser file of one format, with the text of one of its titles that
// a test can change in place to make a newer version of the same file.
struct FormatSample {
    const char *label;
    const char *dataName;
    const char *liveName;
    const char *bundleId;
    QByteArray title;
    QByteArray editedTitle; // same length, so the file stays well formed
};

inline const FormatSample kFormatSamples[] = {
    {"chrome", "chromium/Bookmarks.json", "Bookmarks", "org.chromium.Chromium", "Dev folder", "Dev Folder"},
    {"firefox", "firefox/places.sqlite", "places.sqlite", "org.mozilla.firefox", "Mozilla Firefox", "Mozilla Fyrefox"},
    {"safari", "safari/binary-Bookmarks.plist", "Bookmarks.plist", "com.apple.Safari", "Example", "Exampel"},
};

} // namespace plovermantle::test
