#pragma once

#include <QString>

namespace plovermantle::BundleIds {

// The bundle identifiers of the browsers the program knows: what a profile
// record stores as its browser.
inline const QString kChrome = QStringLiteral("com.google.Chrome");
inline const QString kBrave = QStringLiteral("com.brave.Browser");
inline const QString kEdge = QStringLiteral("com.microsoft.edgemac");
inline const QString kVivaldi = QStringLiteral("com.vivaldi.Vivaldi");
inline const QString kOpera = QStringLiteral("com.operasoftware.Opera");
inline const QString kChromium = QStringLiteral("org.chromium.Chromium");
inline const QString kFirefox = QStringLiteral("org.mozilla.firefox");
inline const QString kSafari = QStringLiteral("com.apple.Safari");

} // namespace plovermantle::BundleIds
