/*
 * Copies a file's bytes into a QFile the caller has already opened, and moves a finished temporary
 * file onto its final name. copyFileContent reads and writes through one heap buffer until the
 * source reports end of file, then flushes. renameOver replaces the target in a single rename.
 * Neither function opens or closes the target.
 */
#include "parsers/FileCopy.h"

#include "base/Error.h"
#include "base/RegularFile.h"

#include <QFile>
#include <QTemporaryFile>
#include <filesystem>
#include <memory>
#include <system_error>

namespace plovermantle {

void copyFileContent(const QString &sourcePath, QFile &target)
{
    const QString domain = QStringLiteral("backup");
    RegularFile source(sourcePath);
    if (!source.isOpen())
        throw Error(domain, 5, QStringLiteral("Could not read %1: %2").arg(sourcePath, source.errorString()));
    // 1 << 20 is 1,048,576 bytes per read, held on the heap rather than the stack.
    constexpr qint64 kChunk = 1 << 20;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (;;) {
        const qint64 got = source.read(chunk.get(), kChunk);
        if (got < 0)
            throw Error(domain, 5, QStringLiteral("Could not read %1: %2").arg(sourcePath, source.errorString()));
        if (got == 0)
            break;
        // A short write leaves the reason unsaid; writing the rest meets it
        // again and records it ("No space left on device").
        for (qint64 written = 0; written < got;) {
            // Each pass writes only what the last step left, starting `written` bytes into the
            // chunk.
            const qint64 step = target.write(chunk.get() + written, got - written);
            if (step <= 0)
                throw Error(domain, 6, QStringLiteral("Could not write %1: %2").arg(target.fileName(), target.errorString()));
            written += step;
        }
    }
    // For a buffered target, bytes may still sit in Qt's buffer until this call, so a full disk
    // can first show up here.
    if (!target.flush())
        throw Error(domain, 6, QStringLiteral("Could not write %1: %2").arg(target.fileName(), target.errorString()));
}

bool renameOver(QTemporaryFile &file, const QString &target, QString &error)
{
    std::error_code failure;
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(), QFile::encodeName(target).toStdString(),
                            failure);
    if (failure) {
        error = QString::fromLocal8Bit(failure.message());
        return false;
    }
    // Auto-removal is turned off only after the rename succeeds, so after a failed rename the
    // temporary file is still removed as usual.
    file.setAutoRemove(false);
    return true;
}

} // namespace plovermantle
