/*
 * Keeps the profile sets in the store and the view model's published list and selection in step
 * with each other, and moves older records into a set. loadProfileSets is where each operation
 * ends up: addProfileSet and deleteProfileSet call it after changing the store, and it republishes
 * the sorted list, picks the selected set and migrates setless records. The selected id goes to
 * user defaults only when a set is created or added, not when load falls back to a default. Store
 * failures are swallowed by the BestEffortStore helpers, so each step goes on with whatever could
 * be read. Deleting a set removes its nodes and diff history, detaches and disables its profiles,
 * and renumbers the remaining "Set N" names.
 */
#include "state/AppViewModel.h"

#include "base/Log.h"
#include "state/BestEffortStore.h"
#include "state/ProfileSetNames.h"
#include "state/UserDefaults.h"
#include "sync/WriteQueue.h"

#include <QUuid>
#include <QVariant>
#include <algorithm>

namespace plovermantle {

namespace {

// addProfileSet does nothing once the published list holds this many sets.
constexpr qsizetype kMaxProfileSets = 9;

QString selectedSetKey()
{
    return QString::fromLatin1(kSelectedProfileSetIdKey);
}

void storeSelectedSetId(const QString &setId)
{
    userDefaults().setValue(selectedSetKey(), setId);
}

// The id is a new UUID, upper-cased and without braces; the name is whatever ProfileSetNames gives
// for the number.
ProfileSetPtr newProfileSet(qint64 number)
{
    return std::make_shared<ProfileSet>(
        ProfileSet{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), ProfileSetNames::nameFor(number)});
}

// An absent id and an empty id both count as no set.
bool hasNoSet(const std::optional<QString> &setId)
{
    return !setId || setId->isEmpty();
}

} // namespace

void AppViewModel::loadProfileSets()
{
    if (!m_modelContext)
        return;
    ModelContext &context = *m_modelContext;
    const auto stored = fetchAllIfReadable<ProfileSet>(context).value_or(std::vector<ProfileSetPtr>{});

    // With no sets stored, one numbered 1 is created, saved, published and selected, and its id is
    // stored as the choice.
    if (stored.empty()) {
        const ProfileSetPtr first = newProfileSet(1);
        insertIfReadable(context, first);
        saveBestEffort(context);
        setProfileSets({*first});
        setSelectedProfileSetId(first->id);
        storeSelectedSetId(first->id);
    } else {
        QList<ProfileSet> sets;
        sets.reserve(qsizetype(stored.size()));
        for (const ProfileSetPtr &set : stored)
            sets.append(*set);
        // The published list follows ProfileSetNames::sortedByName, not fetch order.
        setProfileSets(ProfileSetNames::sortedByName(std::move(sets)));

        const QVariant saved = userDefaults().value(selectedSetKey());
        const QString savedId = saved.toString();
        // A saved id counts only if the key exists and some stored set has exactly that id.
        const bool savedIdNamesASet = saved.isValid() && std::any_of(stored.begin(), stored.end(), [&](const ProfileSetPtr &set) {
            return set->id == savedId;
        });
        // The fallback is not stored: the saved choice may name a set again
        // after a failed read.
        setSelectedProfileSetId(savedIdNamesASet ? savedId : stored.front()->id);
    }

    // Migration runs after either branch, but only once a non-empty set is selected.
    if (m_selectedProfileSetId && !m_selectedProfileSetId->isEmpty())
        moveSetlessRecordsInto(*m_selectedProfileSetId);
}

// Records from before profile sets existed join the selected set; only
// enabled profiles belong to a set.
void AppViewModel::moveSetlessRecordsInto(const QString &setId)
{
    // This dereferences m_modelContext without a check; loadProfileSets checks it before calling
    // here.
    ModelContext &context = *m_modelContext;
    if (const auto configs = fetchAllIfReadable<BrowserConfig>(context)) {
        for (const BrowserConfigPtr &config : *configs) {
            // Disabled profiles lose any set they had, enabled ones without a set join setId, and
            // enabled ones already in another set keep it.
            if (!config->isEnabled)
                config->profileSetId.reset();
            else if (hasNoSet(config->profileSetId))
                config->profileSetId = setId;
        }
    }
    if (const auto nodes = fetchAllIfReadable<BookmarkNode>(context)) {
        // Ids inside a set carry a "setId:" prefix, e.g. for set "S" node "n" becomes "S:n" and
        // parent "p" becomes "S:p"; the startsWith checks keep an id that is already prefixed from
        // getting it twice.
        const QString prefix = setId + u':';
        for (const BookmarkNodePtr &node : *nodes) {
            if (!hasNoSet(node->profileSetId))
                continue;
            node->profileSetId = setId;
            if (!node->id.startsWith(prefix))
                node->id.prepend(prefix);
            // An absent or empty parent marks a top-level node and is left unchanged.
            if (node->parentId && !node->parentId->isEmpty() && !node->parentId->startsWith(prefix))
                node->parentId->prepend(prefix);
        }
    }
    saveBestEffort(context);
}

void AppViewModel::addProfileSet()
{
    // The limit is checked against the published list, not the store.
    if (!m_modelContext || m_profileSets.size() >= kMaxProfileSets)
        return;
    std::optional<qint64> highest;
    // The new number is one past the highest numbered name, e.g. "Set 1", "Set 3" and "Work" give
    // 4; names numberOf cannot read are skipped, and with none the new set gets 1.
    for (const ProfileSet &set : std::as_const(m_profileSets)) {
        if (const std::optional<qint64> number = ProfileSetNames::numberOf(set.name))
            highest = std::max(highest.value_or(*number), *number);
    }
    const ProfileSetPtr set = newProfileSet(highest.value_or(0) + 1);
    insertIfReadable(*m_modelContext, set);
    saveBestEffort(*m_modelContext);
    // The reload republishes the list and reruns the migration; the selection is set after it
    // because load would keep the previously saved id.
    loadProfileSets();
    setSelectedProfileSetId(set->id);
    storeSelectedSetId(set->id);
}

void AppViewModel::deleteProfileSet(const QString &setId)
{
    if (!m_modelContext)
        return;
    ModelContext &context = *m_modelContext;
    // Nodes, then the set's profiles, then the set record itself are removed, and one save covers
    // all three.
    if (const auto nodes = fetchAllIfReadable<BookmarkNode>(context)) {
        for (const BookmarkNodePtr &node : *nodes) {
            if (node->profileSetId == setId)
                context.remove(node);
        }
    }
    if (const auto configs = fetchAllIfReadable<BrowserConfig>(context)) {
        for (const BrowserConfigPtr &config : *configs) {
            if (config->profileSetId != setId)
                continue;
            // Observed state and last sync time stay: enabling the profile
            // again later starts from a first sync anyway.
            config->profileSetId.reset();
            config->isEnabled = false;
            // Queued writes to the profile's bookmark file are dropped, so nothing is written on
            // behalf of a profile that now has no set.
            m_writeQueue.removePendingWrites(config->bookmarkFilePath);
        }
    }
    if (const auto sets = fetchAllIfReadable<ProfileSet>(context)) {
        const auto found = std::find_if(sets->begin(), sets->end(), [&](const ProfileSetPtr &set) { return set->id == setId; });
        if (found != sets->end())
            context.remove(*found);
    }
    saveBestEffort(context);

    // The history is copied and filtered, and published only if something was removed, so an
    // unaffected history sends no change.
    QList<DiffRecord> history = m_diffHistory;
    if (history.removeIf([&](const DiffRecord &record) { return record.profileSetId == setId; }) > 0)
        setDiffHistory(std::move(history));

    // Renumbering comes before the reload so the published list already has the gap-free names.
    renumberProfileSets();
    loadProfileSets();
}

// "Set N" names follow the sets' order by number without gaps; other names
// stay but take up their place in the count.
void AppViewModel::renumberProfileSets()
{
    // This dereferences m_modelContext without a check; deleteProfileSet checks it before calling
    // here.
    auto sets = fetchAllIfReadable<ProfileSet>(*m_modelContext);
    if (!sets)
        return;
    // Names without a number sort as 0, before all numbered ones; the stable sort keeps fetch
    // order among equal keys.
    std::stable_sort(sets->begin(), sets->end(), [](const ProfileSetPtr &a, const ProfileSetPtr &b) {
        return ProfileSetNames::numberOf(a->name).value_or(0) < ProfileSetNames::numberOf(b->name).value_or(0);
    });
    // Example: "Set 1", "Work", "Set 3" sort to "Work", "Set 1", "Set 3" at positions 1 to 3, so
    // "Work" stays, "Set 1" becomes "Set 2" and "Set 3" stays.
    qint64 position = 0;
    for (const ProfileSetPtr &set : *sets) {
        ++position;
        if (ProfileSetNames::isSetName(set->name))
            set->name = ProfileSetNames::nameFor(position);
    }
    saveBestEffort(*m_modelContext);
}

// Deletes the set's nodes that no enabled member profile still holds in its observed state, then
// cancels their pending diffs and the members' queued writes.
void AppViewModel::cleanOrphanedNodes(const QString &setId)
{
    if (!m_modelContext || setId.isEmpty())
        return;
    ModelContext &context = *m_modelContext;
    // Without the profiles it can't know what they still hold: deleting the
    // whole set then would make the next pass delete those bookmarks from
    // the browsers too.
    const auto configs = fetchAllIfReadable<BrowserConfig>(context);
    if (!configs)
        return;
    std::vector<BrowserConfigPtr> members;
    // Members without observed state join members, so their writes are still dropped, but they
    // protect no node.
    std::vector<const NodeMap *> heldStates;
    for (const BrowserConfigPtr &config : *configs) {
        if (!config->isEnabled || config->profileSetId != setId)
            continue;
        members.push_back(config);
        if (config->observedStateData)
            heldStates.push_back(&*config->observedStateData);
    }

    // If no member has observed state, every node in the set counts as orphaned.
    const auto orphans = fetchIfReadable<BookmarkNode>(context, [&](const BookmarkNode &node) {
        return node.profileSetId == setId
               && std::none_of(heldStates.begin(), heldStates.end(),
                               [&](const NodeMap *state) { return state->contains(node.id); });
    });
    // A failed read or an empty result ends here, with no save, log line or write removal.
    if (!orphans || orphans->empty())
        return;
    QStringList deletedTitles;
    deletedTitles.reserve(qsizetype(orphans->size()));
    for (const BookmarkNodePtr &node : *orphans) {
        context.remove(node);
        deletedTitles.append(node->title);
    }
    cancelPendingDiffs(deletedTitles, std::nullopt);
    saveBestEffort(context);
    logLine(QStringLiteral("Cleaned %1 orphaned nodes after profile disable.").arg(deletedTitles.size()));
    // Every enabled member's queued writes are dropped, not only those of profiles that held a
    // deleted node.
    for (const BrowserConfigPtr &member : members)
        m_writeQueue.removePendingWrites(member->bookmarkFilePath);
}

} // namespace plovermantle
