#include "parsers/CheckedSaveFile.h"

namespace plovermantle {

bool CheckedSaveFile::open(OpenMode mode)
{
    return QSaveFile::open(mode | Unbuffered);
}

qint64 CheckedSaveFile::writeData(const char *data, qint64 length)
{
    // A short write leaves the reason unsaid; writing the rest meets it again
    // and records it.
    qint64 written = 0;
    while (written < length) {
        const qint64 step = QSaveFile::writeData(data + written, length - written);
        if (step <= 0)
            return -1;
        written += step;
    }
    return written;
}

} // namespace plovermantle
