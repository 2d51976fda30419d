#pragma once

#include "models/BrowserConfig.h"
#include "platform/RunningApplications.h"
#include "sync/BackupItem.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace plovermantle {

class BrowserParser;

// Lists the backups of a profile's live bookmark file and puts one of them
// back in its place. Only a regular file lying beside the live file and named
// after it with ".backup." is ever read; nothing outside that folder is
// touched.
class BackupRestorer {
public:
    // Asks for a sync pass once a restore has replaced a live file.
    using PassRequest = std::function<void()>;

    struct Result {
        bool succeeded = false;
        QString alertMessage;
    };

    // `runningApplications` tells whether a profile's browser runs; by
    // default, the applications running on this system.
    explicit BackupRestorer(PassRequest requestPass, std::unique_ptr<RunningApplications> runningApplications = {});

    // The backups beside `config`'s live file, newest first. An unreadable
    // folder gives none; an unreadable modification time reads as now. What
    // a database engine keeps beside a backup, and a backup still being
    // made, are not listed.
    static std::vector<BackupItem> loadBackups(const BrowserConfig &config);

    // Backs the live file up and replaces it with what `item` holds now (read
    // before the backup step renames the rotating copies), then asks for a
    // pass. Refused while the profile's browser runs or holds the file, and
    // when what `item` holds does not read as the file's format. On failure
    // the live file is left as it was.
    Result restoreBackup(const BrowserConfig &config, const BackupItem &item) const;

    // The same without the pass, the browser check and the message; throws
    // Error.
    static void replaceLiveFile(const BrowserParser &parser, const BackupItem &item);

private:
    PassRequest m_requestPass;
    std::unique_ptr<RunningApplications> m_runningApplications;
};

} // namespace plovermantle
