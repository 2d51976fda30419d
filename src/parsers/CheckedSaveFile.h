#pragma once

#include <QSaveFile>

namespace plovermantle {

// A QSaveFile that never puts a cut-off file in place and says why a write
// failed ("No space left on device"). QSaveFile alone takes a write the disk
// took only part of without an error (its reason then reads "Unknown
// error"), and its commit() does not see a failure of the last buffered
// piece, so it replaced the old file with a shorter one.
class CheckedSaveFile final : public QSaveFile {
    Q_OBJECT
public:
    using QSaveFile::QSaveFile;

    // Always unbuffered: every write reaches the system at once, and commit()
    // has nothing left to write that could fail unseen.
    bool open(OpenMode mode) override;

protected:
    // All of `data`, or -1 with the system's reason.
    qint64 writeData(const char *data, qint64 length) override;
};

} // namespace plovermantle
