#pragma once

class QFile;
class QString;

namespace plovermantle {

// Copies the regular file at `sourcePath` into the open `target` and flushes
// it. A target opened unbuffered fails with the system's reason. Anything
// but a regular file is refused without waiting on it. Throws Error (domain
// "backup").
void copyFileContent(const QString &sourcePath, QFile &target);

} // namespace plovermantle
