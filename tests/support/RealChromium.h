#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Real Chromium, headless, driven through its chromedriver, to see what it
// makes of the files the program writes.
namespace plovermantle::test {

// Whether chromium, chromedriver and curl are installed.
bool chromiumInstalled();

// What Chromium loads of the profile in `userDataDir`, one line per entry
// below its roots: "parent id/position: id title url".
QStringList loadedByChromium(const QString &userDataDir);

// The same lines for a Chrome-family bookmark file as it stands.
QStringList chromiumLines(const QByteArray &file);

// Expects Chromium to load the profile's "Default/Bookmarks" as it stands:
// every entry in its place with its id, and nothing mended (a file whose
// ids or guids Chromium had to mend is rewritten at once, beside a ".bak").
void expectChromiumLoadsAsWritten(const QString &userDataDir);

} // namespace plovermantle::test
