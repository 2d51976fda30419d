#pragma once

class QFile;
class QString;
class QTemporaryFile;

namespace plovermantle {

// Copies the regular file at `sourcePath` into the open `target` and flushes
// it. A target opened unbuffered fails with the system's reason. Anything
// but a regular file is refused without waiting on it. Throws Error (domain
// "backup").
void copyFileContent(const QString &sourcePath, QFile &target);

// Gives the temporary file `file` the name `target` in one rename, replacing
// whatever bears it (a link included), and keeps it from being removed;
// false with the system's reason in `error` when the rename fails.
bool renameOver(QTemporaryFile &file, const QString &target, QString &error);

} // namespace plovermantle
