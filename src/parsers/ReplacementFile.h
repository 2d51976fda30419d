#pragma once

#include <QString>
#include <QTemporaryFile>

namespace plovermantle {

// The hidden file ".<name>.restore.XXXXXX" beside a live file into which a
// restore copies the chosen backup, to rename it over the live file once the
// backup step has run. A restore that is stopped leaves it behind, a copy of
// a whole backup; the backup step removes such files, but not one that a
// restore of this process still holds (the restore's own backup step runs
// while it does).
class ReplacementFile : public QTemporaryFile {
public:
    explicit ReplacementFile(const QString &livePath);
    ~ReplacementFile() override;

    // Makes the file, empty, and holds it until this object goes.
    using QTemporaryFile::open;

    // Whether `entry`, a name in `folder`, is a replacement file of the live
    // file named `liveName` that no restore of this process holds.
    static bool isLeftover(const QString &folder, const QString &liveName, const QString &entry);

protected:
    bool open(OpenMode mode) override;

private:
    QString m_held; // the path this file held open, once made
};

} // namespace plovermantle
