#pragma once

#include "parsers/PlistNode.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace plovermantle {

// Encodes a binary property list ("bplist00") built bottom-up from new values
// and from subtrees of a parsed list taken as they are (their dates, numbers
// and data byte for byte). Texts are stored once however often they occur.
class BinaryPlistWriter {
public:
    // An encoded object, to be placed in a container or made the root.
    using Ref = uint32_t;
    using Entries = std::vector<std::pair<Ref, Ref>>;

    Ref text(const QString &value);
    Ref text(const char *latin1);
    // A text not looked up among those stored, for texts that rarely repeat
    // (UUIDs, addresses): saves the lookup, costs a copy when one does.
    Ref uniqueText(const QString &value);
    Ref array(const std::vector<Ref> &items);
    Ref dict(const Entries &entries);

    // A parsed node with everything below it.
    Ref copy(PlistRef node);
    // A parsed dictionary with the value of `key` replaced by `value` (or
    // added at the end); its other keys and values copied in their order.
    Ref dictWith(PlistRef dict, const char *key, Ref value);

    // The whole list with `root` at its top. Throws Error for a list nested
    // deeper than the parser accepts.
    QByteArray finish(Ref root) const;

private:
    enum class Kind : uint8_t { bytes, array, dict };
    struct Object {
        Kind kind;
        uint32_t begin; // into m_bytes, or into m_refs for containers
        uint32_t length;
    };

    Ref add(Kind kind, uint32_t begin, uint32_t length);
    Ref encodeText(const QString &value);
    // Numbers, dates, data and the like: libplist's own encoding of the node.
    Ref scalar(PlistRef node);
    Entries copyEntries(PlistRef dict, const char *replacedKey, Ref replacement);

    std::vector<Object> m_objects;
    QByteArray m_bytes;
    std::vector<Ref> m_refs;
    QHash<QString, Ref> m_texts;
};

} // namespace plovermantle
