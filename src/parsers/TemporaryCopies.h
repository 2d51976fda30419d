#pragma once

#include <QString>

namespace plovermantle {

// Private copies of a database in write-ahead-log mode (Firefox's
// "places.sqlite") and of its log and index, for reading without touching
// the live files: the database finds its copied log beside it, so changes
// the browser has committed but not yet moved into the main file are read
// too. The copies lie in this process's copy folder (see CopyFolder) and go
// with the object.
//
// They are one consistent state: the browser moves its log into the main
// file now and then and starts the log afresh, and an old main file beside a
// new log lacks whatever was moved. So the copies are taken again while the
// main file or the log changed as they were copied, a few times, before
// giving up. The index needs no such care: SQLite rebuilds it from the log
// when it opens the copies.
class TemporaryCopies {
public:
    explicit TemporaryCopies(const QString &livePath);
    ~TemporaryCopies();
    TemporaryCopies(const TemporaryCopies &) = delete;
    TemporaryCopies &operator=(const TemporaryCopies &) = delete;

    const QString &mainPath() const { return m_mainPath; }
    // Why no consistent copy could be made; empty when it was.
    const QString &mainError() const { return m_mainError; }

    // The live files copied, by their suffix to the database's name: the
    // database, its log and its index.
    static inline const QString kSuffixes[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

    // How often the copies are taken before a file that keeps changing
    // fails the read.
    static constexpr int kAttempts = 10;

private:
    enum class Outcome { copied, changed, failed };
    Outcome copyOnce(const QString &livePath);
    void remove() const;

    QString m_mainPath;
    QString m_mainError;
};

} // namespace plovermantle
