#pragma once

#include <QTemporaryDir>

namespace plovermantle::test {

// Points the program's user defaults (QSettings, user scope) at a fresh
// temporary folder while alive, so tests neither see nor touch the user's.
class IsolatedSettings {
public:
    IsolatedSettings();
    ~IsolatedSettings();

private:
    QTemporaryDir m_dir;
};

} // namespace plovermantle::test
