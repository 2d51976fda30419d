#pragma once

class QFile;

namespace plovermantle {

// Copies the rest of the open `source` into the open `target` and flushes
// it. Throws Error (domain "backup").
void copyFileContent(QFile &source, QFile &target);

} // namespace plovermantle
