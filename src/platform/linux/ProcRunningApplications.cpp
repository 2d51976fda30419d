#include "platform/linux/ProcRunningApplications.h"

#include "platform/linux/LinuxBrowserTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>

namespace plovermantle {

namespace {

constexpr int kPollIntervalMs = 1000;

bool isProcessId(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

// Up to `capacity` bytes of a small /proc file; empty when unreadable.
std::string readSmallFile(const std::string &path, size_t capacity)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content(capacity, '\0');
    const ssize_t count = ::read(fd, content.data(), capacity);
    ::close(fd);
    content.resize(count > 0 ? size_t(count) : 0);
    return content;
}

// Base name of the executable image; a binary replaced on disk (an update
// while the browser runs) is still that browser.
std::string executableName(const std::string &processDir)
{
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink((processDir + "exe").c_str(), target.data(), target.size() - 1);
    if (length <= 0)
        return {};
    std::string_view path(target.data(), size_t(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.remove_suffix(deleted.size());
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string commandName(const std::string &processDir)
{
    std::string name = readSmallFile(processDir + "comm", 64);
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// A process that counts as one of the user's running applications: it runs
// with `user` as its real user id, and it has not ended (a zombie not yet
// reaped, or one being torn down). Another user's browser is no part of
// this user's session and holds none of its files. Both come from the
// process's "status", which any user may read.
bool isLiveProcessOf(const std::string &processDir, uid_t user)
{
    const std::string status = readSmallFile(processDir + "status", 1024);
    std::optional<char> state;
    std::optional<uid_t> realUser;
    for (size_t begin = 0; begin < status.size();) {
        const size_t end = std::min(status.find('\n', begin), status.size());
        const std::string_view line(status.data() + begin, end - begin);
        // "State:\tS (sleeping)" and "Uid:\t<real>\t<effective>\t<saved>\t<file system>"
        if (line.starts_with("State:\t") && line.size() > 7) {
            state = line[7];
        } else if (line.starts_with("Uid:\t")) {
            uid_t value = 0;
            const auto digits = line.substr(5);
            const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && next != digits.data())
                realUser = value;
        }
        begin = end + 1;
    }
    return state && *state != 'Z' && *state != 'X' && *state != 'x' && realUser == user;
}

std::optional<QString> bundleIdOfProcess(const std::string &processDir)
{
    if (auto bundleId = bundleIdForExecutable(executableName(processDir)))
        return bundleId;
    // A process that may not be inspected (one that made itself
    // undumpable) hides its exe link but not its name.
    return bundleIdForExecutable(commandName(processDir));
}

} // namespace

ProcRunningApplications::ProcRunningApplications(QObject *parent, std::string procRoot)
    : RunningApplications(parent), m_procRoot(std::move(procRoot))
{
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &ProcRunningApplications::poll);
}

QSet<QString> ProcRunningApplications::runningBundleIds()
{
    m_lastSeen = scan();
    return m_lastSeen;
}

void ProcRunningApplications::setWatching(bool watching)
{
    if (!watching)
        m_pollTimer.stop();
    else if (!m_pollTimer.isActive())
        m_pollTimer.start();
}

QSet<QString> ProcRunningApplications::scan() const
{
    QSet<QString> running;
    const uid_t user = ::getuid();
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(m_procRoot.c_str()), ::closedir);
    if (!dir)
        return running;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (!isProcessId(entry->d_name))
            continue;
        const std::string processDir = m_procRoot + '/' + entry->d_name + '/';
        const auto bundleId = bundleIdOfProcess(processDir);
        if (bundleId && !running.contains(*bundleId) && isLiveProcessOf(processDir, user))
            running.insert(*bundleId);
    }
    return running;
}

void ProcRunningApplications::poll()
{
    const QSet<QString> previous = m_lastSeen;
    m_lastSeen = scan();
    if (std::any_of(previous.begin(), previous.end(), [&](const QString &id) { return !m_lastSeen.contains(id); }))
        emit applicationQuit();
}

} // namespace plovermantle
