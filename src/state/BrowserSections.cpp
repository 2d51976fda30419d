/*
 * Groups profile configs into one section per browser name, walking a QMap so the sections come
 * out in the map's key order. With `withSafari`, an empty "Safari" entry is made first, so that
 * section exists even without Safari profiles and takes its bundle id from BundleIds rather than
 * from a profile.
 */
#include "state/BrowserSections.h"

#include "base/BundleIds.h"

#include <QMap>

namespace plovermantle {

namespace {
const QString kSafariName = QStringLiteral("Safari");
} // namespace

std::vector<BrowserSection> browserSections(const std::vector<BrowserConfigPtr> &configs, bool withSafari)
{
    // QMap keeps the names in QString's order.
    QMap<QString, std::vector<BrowserConfigPtr>> byName;
    if (withSafari)
        byName[kSafariName];
    for (const BrowserConfigPtr &config : configs)
        byName[config->browserName].push_back(config);

    std::vector<BrowserSection> sections;
    sections.reserve(byName.size());
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        QString bundleId;
        if (!it.value().empty())
            bundleId = it.value().front()->bundleId;
        else if (it.key() == kSafariName)
            bundleId = BundleIds::kSafari;
        sections.push_back({it.key(), bundleId, std::move(it.value())});
    }
    return sections;
}

} // namespace plovermantle
