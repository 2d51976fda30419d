#pragma once

#include <QString>
#include <memory>

namespace plovermantle {

// A group of profiles synced with one another. `id` is an upper-case UUID and
// prefixes the hub ids of the set's nodes; `name` is "Set " and a number.
struct ProfileSet {
    QString id;
    QString name;

    bool operator==(const ProfileSet &) const = default;
};

using ProfileSetPtr = std::shared_ptr<ProfileSet>;

} // namespace plovermantle
