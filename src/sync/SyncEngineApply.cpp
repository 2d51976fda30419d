#include "sync/SyncEngine.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/Log.h"
#include "store/ModelContext.h"
#include "sync/ProfileWatch.h"
#include "sync/SyncReport.h"
#include "sync/WriteQueue.h"

#include <QSet>

namespace plovermantle {

std::shared_ptr<SyncPassInput> SyncEngine::takeInput(const QStringList &changedPaths,
                                                     std::vector<BrowserConfigPtr> &records)
{
    std::vector<BrowserConfigPtr> configs;
    try {
        configs = m_modelContext.fetchAll<BrowserConfig>();
    } catch (const std::exception &error) {
        reportFailure(describeError(error));
        return nullptr;
    }

    for (const BrowserConfigPtr &config : configs) {
        if (config->isEnabled && config->profileSetId && !config->profileSetId->isEmpty())
            records.push_back(config);
    }
    if (m_watch)
        m_watch->follow(records);
    if (records.empty()) {
        // What earlier passes kept of profiles no longer active goes.
        m_memory.readCache.retainOnly({});
        m_memory.exportMemos.clear();
        m_memory.observedMemos.clear();
        m_report.setSyncStatus(QStringLiteral("Idle"));
        return nullptr;
    }

    std::vector<BookmarkNodePtr> nodes;
    try {
        nodes = m_modelContext.fetchAll<BookmarkNode>();
    } catch (const std::exception &error) {
        reportFailure(describeError(error));
        return nullptr;
    }

    auto input = std::make_shared<SyncPassInput>();
    input->changedPaths = changedPaths;
    QSet<QString> setIds;
    for (const BrowserConfigPtr &config : records) {
        setIds.insert(*config->profileSetId);
        // A profile's previous observed state: the one in memory, else the
        // stored one, which memory then keeps for later passes.
        const auto &latest = m_report.latestBrowserNodes();
        if (const auto known = latest.constFind(config->id); known != latest.cend())
            input->previous.insert(config->id, known.value());
        else if (config->observedStateData) {
            input->previous.insert(config->id, *config->observedStateData);
            m_report.rememberObservedState(*config, *config->observedStateData);
        }
        input->configs.push_back(*config);
    }
    input->hubNodes.reserve(nodes.size());
    for (BookmarkNodePtr &node : nodes) {
        if (node->profileSetId && setIds.contains(*node->profileSetId))
            input->hubNodes.push_back(std::move(node));
    }
    input->hubRevision = m_modelContext.revision();
    input->writingEnabled = m_report.isWritingEnabled();
    input->fullDiskAccessGranted = m_report.isFullDiskAccessGranted();
    return input;
}

bool SyncEngine::isCurrent(const RunningPass &pass) const
{
    const SyncPassInput &input = *pass.input;
    if (m_modelContext.revision() != input.hubRevision || m_report.isWritingEnabled() != input.writingEnabled
        || m_report.isFullDiskAccessGranted() != input.fullDiskAccessGranted)
        return false;
    // A landed write or a switched profile changes the record and the state
    // in memory; the hub's revision need not tell (its save may have failed).
    const auto &latest = m_report.latestBrowserNodes();
    for (size_t i = 0; i < pass.records.size(); ++i) {
        const BrowserConfig &then = input.configs[i];
        if (!(*pass.records[i] == then))
            return false;
        const auto now = latest.constFind(then.id);
        const auto before = input.previous.constFind(then.id);
        if ((now == latest.cend()) != (before == input.previous.cend()))
            return false;
        if (now != latest.cend() && !now->isSharedWith(before.value()))
            return false;
    }
    return true;
}

bool SyncEngine::apply(const RunningPass &pass, SyncPassResult &result)
{
    size_t applied = 0;
    bool ran = true;
    for (SyncPassResult::Set &set : result.sets) {
        if (!applySet(pass, set)) {
            ran = false;
            break;
        }
        ++applied;
    }

    // The hub is now what the applied sets' results were worked out on: what
    // they found of it holds until it changes again.
    const quint64 revision = m_modelContext.revision();
    for (size_t i = 0; i < applied; ++i) {
        SyncPassResult::Set &set = result.sets[i];
        m_memory.tidiedRevisions.insert(set.setId, revision);
        if (set.idsChecked && !set.hubChanged)
            m_memory.idsCheckedRevisions.insert(set.setId, revision);
        for (SyncPassResult::Profile &profile : set.profiles) {
            if (profile.compared) {
                m_memory.exportMemos.insert(profile.configId, {profile.readSerial, revision, profile.rootsKey,
                                                               profile.firstSync, std::move(profile.differences)});
            } else if (const auto memo = m_memory.exportMemos.find(profile.configId); memo != m_memory.exportMemos.end()) {
                memo->hubRevision = revision;
            }
        }
    }
    return ran;
}

bool SyncEngine::applySet(const RunningPass &pass, SyncPassResult::Set &set)
{
    applyNotes(set.notes);
    for (SyncPassResult::HubStep &step : set.steps) {
        if (step.insert)
            m_modelContext.insert(std::move(step.record));
        else
            m_modelContext.remove(step.record);
    }
    for (auto &[record, values] : set.updates)
        *record = std::move(values);
    if (!saveHub(set.hubChanged))
        return false;
    applyExport(pass, set);
    m_report.markSynced(set.configIds, set.syncTime);
    return true;
}

void SyncEngine::applyExport(const RunningPass &pass, SyncPassResult::Set &set)
{
    QHash<QString, BrowserConfigPtr> records;
    for (const BrowserConfigPtr &record : pass.records)
        records.insert(record->id, record);

    bool configsChanged = false;
    for (SyncPassResult::Profile &profile : set.profiles) {
        const BrowserConfigPtr config = records.value(profile.configId);
        applyNotes(profile.notes);
        if (profile.dropPath)
            m_writeQueue.removePendingWrites(*profile.dropPath);
        else if (profile.writeNodes)
            queueWrite(config, profile);
        if (profile.observed) {
            m_report.rememberObservedState(*config, std::move(*profile.observed));
            configsChanged = true;
        }
        if (profile.lastSyncTime) {
            config->lastSyncTime = profile.lastSyncTime;
            configsChanged = true;
        }
    }

    // One save for every profile's bookkeeping.
    if (configsChanged) {
        try {
            m_modelContext.save();
        } catch (const Error &) {
            // stays pending in the context for a later save
        }
    }
}

void SyncEngine::applyNotes(std::vector<PassNote> &notes)
{
    // Withdrawals in a row take one walk of the history: a deleted folder
    // withdraws a title per bookmark.
    QStringList withdrawn;
    const auto withdraw = [&] {
        m_report.cancelPendingDiffs(withdrawn, std::nullopt);
        withdrawn.clear();
    };
    for (PassNote &note : notes) {
        switch (note.kind) {
        case PassNote::Kind::log:
            logLine(note.text);
            break;
        case PassNote::Kind::withdraw:
            withdrawn << note.text;
            break;
        case PassNote::Kind::diff:
            withdraw();
            m_report.addDiff(std::move(*note.diff));
            break;
        }
    }
    withdraw();
}

void SyncEngine::queueWrite(const BrowserConfigPtr &config, SyncPassResult::Profile &profile)
{
    WriteQueue::PendingWrite write{profile.parser, std::move(profile.writeNodes), config->bundleId,
                                   writtenStateUpdate(config, profile.written), std::move(profile.isCurrent), {}};
    write.onOutdated = [engine = QPointer<SyncEngine>(this)] {
        if (engine)
            engine->triggerSync({}, false);
    };
    m_writeQueue.enqueue(std::move(write));
}

std::function<void()> SyncEngine::writtenStateUpdate(const BrowserConfigPtr &config,
                                                     std::shared_ptr<const WrittenState> state)
{
    return [report = &m_report, reportLifetime = m_report.lifetime(), context = QPointer<ModelContext>(&m_modelContext),
            config, state = std::move(state)] {
        if (reportLifetime.expired() || !context)
            return;
        report->rememberObservedState(*config, state->nodes);
        // The file is now newer than the profile's last sync by our own
        // write: that is no change of the user's.
        config->lastSyncTime = now();
        // Kept on disk at once: a restart must not take the tree read before
        // the write for what the profile holds.
        try {
            context->save();
        } catch (const Error &) {
            // stays pending in the context for the next save
        }
    };
}

bool SyncEngine::saveHub(bool changed)
{
    // A save that failed before, in a pass or anywhere else, left changes in
    // the records that the hub's file lacks: no browser file may receive them
    // (nor anything built on them) until they are saved.
    if (changed || m_modelContext.saveFailed()) {
        try {
            m_modelContext.save();
        } catch (const std::exception &error) {
            reportFailure(describeError(error));
            return false;
        }
    }
    if (m_report.syncError())
        m_report.setSyncError(std::nullopt);
    return true;
}

} // namespace plovermantle
