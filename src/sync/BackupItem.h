#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace plovermantle {

// One backup file found beside a profile's live bookmark file.
struct BackupItem {
    QUuid id;              // fresh for every listing
    QString path;          // absolute path of the backup file
    QString name;          // its file name
    QDateTime dateModified;
    bool isDaily = false;  // a "<name>.backup.daily.<date>" copy
};

} // namespace plovermantle
