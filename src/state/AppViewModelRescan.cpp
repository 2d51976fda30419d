/*
 * Reconciles the stored browser profile configurations with the profiles BrowserDiscoverer finds,
 * and gives each hub node a sync status for one profile. rescanProfiles matches configurations to
 * discovered profiles by a "bundleId:profileName" key. Configurations whose profile is gone are
 * removed; enabled ones are first disabled and have their queued writes, diffs and their set's
 * orphaned nodes cleaned up. Profiles with no stored configuration get a new one. syncStatus
 * checks the enabled flag, pending writes, the hub record and the latest browser snapshot, in that
 * order.
 */
#include "state/AppViewModel.h"

#include "models/Identifiers.h"
#include "state/BestEffortStore.h"
#include "sync/BrowserDiscoverer.h"
#include "sync/WriteQueue.h"

#include <QSet>

namespace plovermantle {

namespace {

// A profile configuration's id.
QString profileKey(const QString &bundleId, const QString &profileName)
{
    // Example: bundle "b" and profile "p" give "b:p", which is compared directly with stored
    // configuration ids.
    return bundleId + u':' + profileName;
}

bool sameBookmark(const BookmarkNode &hub, const BookmarkNode &browser)
{
    // Title and type must match; folders need nothing more, while bookmarks also compare
    // normalized URLs, with an absent URL read as an empty string.
    if (hub.title != browser.title || hub.type != browser.type)
        return false;
    return hub.type == BookmarkType::folder
           || normalizeURL(hub.url.value_or(QString())) == normalizeURL(browser.url.value_or(QString()));
}

} // namespace

QString AppViewModel::displayText(NodeSyncStatus status)
{
    switch (status) {
    case NodeSyncStatus::synced:
        return QStringLiteral("Synced");
    case NodeSyncStatus::mismatch:
        return QStringLiteral("Mismatch");
    case NodeSyncStatus::writePending:
        return QStringLiteral("Write Pending");
    case NodeSyncStatus::disabled:
        return QStringLiteral("Disabled");
    case NodeSyncStatus::unknown:
        break;
    }
    // Both unknown and any value outside the listed cases give "Unknown".
    return QStringLiteral("Unknown");
}

void AppViewModel::rescanProfiles()
{
    if (!m_modelContext)
        return;
    ModelContext &context = *m_modelContext;
    const BrowserDiscoverer::Discovery discovery = BrowserDiscoverer::discover();
    // The access flag is updated before the store read, so it changes even when that read fails.
    setFullDiskAccessGranted(discovery.isSafariAccessGranted);
    const std::vector<DiscoveredProfile> &discovered = discovery.profiles;

    // Without the stored configurations every profile would look new, and
    // its fresh disabled configuration would replace the stored one.
    const auto configs = fetchAllIfReadable<BrowserConfig>(context);
    if (!configs)
        return;

    QSet<QString> discoveredKeys;
    discoveredKeys.reserve(qsizetype(discovered.size()));
    for (const DiscoveredProfile &profile : discovered)
        discoveredKeys.insert(profileKey(profile.bundleId, profile.profileName));

    QSet<QString> storedIds;
    storedIds.reserve(qsizetype(configs->size()));
    for (const BrowserConfigPtr &config : *configs) {
        storedIds.insert(config->id);
        // A configuration whose profile is still discovered is kept as it is.
        if (discoveredKeys.contains(config->id))
            continue;
        // isEnabled is cleared before cleanOrphanedNodes runs, so this profile's observed state no
        // longer protects the set's nodes.
        if (config->isEnabled) {
            config->isEnabled = false;
            m_writeQueue.removePendingWrites(config->bookmarkFilePath);
            removeDiffs(config->bundleId, config->profileName);
            if (config->profileSetId)
                cleanOrphanedNodes(*config->profileSetId);
        }
        // A vanished profile's configuration is removed whether or not it was enabled.
        context.remove(config);
    }

    for (const DiscoveredProfile &profile : discovered) {
        const QString key = profileKey(profile.bundleId, profile.profileName);
        // storedIds also holds the ids removed above, but those were not discovered, so no new
        // configuration is skipped by mistake.
        if (storedIds.contains(key))
            continue;
        context.insert(std::make_shared<BrowserConfig>(BrowserConfig{
            key, profile.bundleId, profile.browserName, profile.profileName, profile.bookmarkFilePath}));
    }
    saveBestEffort(context);
}

AppViewModel::NodeSyncStatus AppViewModel::syncStatus(const QString &nodeId, const BrowserConfig &config) const
{
    if (!config.isEnabled)
        return NodeSyncStatus::disabled;
    // By browser: a write for any of its profiles rewrites what it shows.
    if (m_writeQueue.isWritePending(config.bundleId))
        return NodeSyncStatus::writePending;
    if (!m_modelContext)
        return NodeSyncStatus::unknown;

    // The node's id in the profile's own set, whichever set's id came in.
    QString key = stripProfileSetPrefix(nodeId);
    if (config.profileSetId && !config.profileSetId->isEmpty())
        key.prepend(*config.profileSetId + u':');

    BookmarkNodePtr hubNode;
    try {
        // A store error while looking up the node gives unknown, not mismatch.
        hubNode = m_hubNodes.find(*m_modelContext, key);
    } catch (const Error &) {
        return NodeSyncStatus::unknown;
    }
    if (!hubNode)
        return NodeSyncStatus::unknown;

    // A profile with no snapshot, or a snapshot without the node, counts as a mismatch.
    const auto profile = m_latestBrowserNodes.constFind(config.id);
    if (profile == m_latestBrowserNodes.constEnd())
        return NodeSyncStatus::mismatch;
    const auto browserNode = profile->constFind(key);
    if (browserNode == profile->constEnd())
        return NodeSyncStatus::mismatch;
    return sameBookmark(*hubNode, *browserNode) ? NodeSyncStatus::synced : NodeSyncStatus::mismatch;
}

} // namespace plovermantle
