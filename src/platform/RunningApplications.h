#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace plovermantle {

// Which applications run, by bundle identifier, and when one has quit.
// Looking is not free, so the service only watches on request: while
// watching it looks every second and emits applicationQuit() when an
// application seen at the previous look (a poll or runningBundleIds()) is
// gone. While not watching it costs nothing.
class RunningApplications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Bundle identifiers of the applications running now; processes that
    // have ended but not yet been reaped do not count.
    virtual QSet<QString> runningBundleIds() = 0;

    virtual void setWatching(bool watching) = 0;

signals:
    void applicationQuit();
};

// The service of the running system.
std::unique_ptr<RunningApplications> createRunningApplications(QObject *parent = nullptr);

} // namespace plovermantle
