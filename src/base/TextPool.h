#pragma once

#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace plovermantle {

// One copy of each text that many records hold. The hub, the profiles' reads
// and their observed states hold the same ids, titles and addresses over and
// over; ids hold a node's whole path, so each copy is long. Texts taken from
// the pool share one buffer, which also makes comparing them cheap.
//
// Safe to use from several threads (the hub is read on one of its own).
class TextPool {
public:
    // The pool of the process.
    static TextPool &shared();

    // Makes `text` the pool's copy of its content, adding it when new.
    void share(QString &text);
    void share(std::optional<QString> &text);

    // Forgets the texts no one but the pool holds any more.
    void prune();

    qsizetype size() const;

private:
    mutable std::mutex m_lock;
    QSet<QString> m_texts;
};

} // namespace plovermantle
