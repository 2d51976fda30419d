#pragma once

class QFile;

namespace plovermantle {

// Copies the rest of the open `source` into the open `target` and flushes
// it to disk, so that a file renamed into place afterwards is whole even
// after a power loss. Throws Error (domain "backup").
void copyFileContent(QFile &source, QFile &target);

} // namespace plovermantle
