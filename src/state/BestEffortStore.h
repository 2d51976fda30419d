#pragma once

#include "base/Error.h"
#include "store/ModelContext.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace plovermantle {

// Store access for the state operations, which report no failure: a fetch
// that fails gives nothing, a save that fails leaves its changes pending for
// the next one.

template<class T>
std::optional<std::vector<std::shared_ptr<T>>> fetchAllIfReadable(ModelContext &context)
{
    try {
        return context.fetchAll<T>();
    } catch (const Error &) {
        return std::nullopt;
    }
}

template<class T, class Predicate>
std::optional<std::vector<std::shared_ptr<T>>> fetchIfReadable(ModelContext &context, Predicate &&predicate)
{
    try {
        return context.fetch<T>(std::forward<Predicate>(predicate));
    } catch (const Error &) {
        return std::nullopt;
    }
}

// Inserting loads the record type first, which can fail like a fetch.
template<class T>
void insertIfReadable(ModelContext &context, std::shared_ptr<T> record)
{
    try {
        context.insert(std::move(record));
    } catch (const Error &) {
    }
}

inline void saveBestEffort(ModelContext &context)
{
    try {
        context.save();
    } catch (const Error &) {
    }
}

} // namespace plovermantle
