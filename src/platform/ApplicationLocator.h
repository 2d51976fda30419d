#pragma once

#include <QString>
#include <optional>

namespace plovermantle {

// An installed application as the platform knows it.
struct InstalledApplication {
    // Where the application lies (its bundle, or the desktop entry that starts it).
    QString path;
    // A theme icon name or an absolute image path; empty when it names none.
    QString icon;

    bool operator==(const InstalledApplication &) const = default;
};

// Finds installed applications by bundle identifier.
class ApplicationLocator {
public:
    virtual ~ApplicationLocator() = default;
    virtual std::optional<InstalledApplication> find(const QString &bundleId) = 0;
};

} // namespace plovermantle
