#pragma once

#include <QString>
#include <QTemporaryDir>

namespace plovermantle::test {

// A file system of its own (a tmpfs of `bytes`) mounted on a temporary
// folder, which a test can fill up so that writes there fail as on a full
// disk: "No space left on device". Mounting takes root; where the system
// refuses, isMounted() is false and the folder is an ordinary one.
class SmallFileSystem {
public:
    static constexpr qint64 kPageSize = 4096;

    explicit SmallFileSystem(qint64 bytes = 1 << 20);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

    // Takes all free room but `pagesLeft` pages with a file of its own.
    void fill(qint64 pagesLeft = 0);
    // Gives back what fill() took.
    void makeRoom();

private:
    QString fillerPath() const;

    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// While alive, no file of this process may grow beyond `bytes` (and a
// write past that fails with "File too large" instead of ending the
// process): a full disk without a file system of its own.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    unsigned long long m_previousLimit;
    void (*m_previousHandler)(int);
};

} // namespace plovermantle::test
