/*
 * Interns non-empty texts in one locked set for the process, so equal texts held by records share
 * one buffer until prune drops the unused.
 */
#include "base/TextPool.h"

namespace plovermantle {

TextPool &TextPool::shared()
{
    // Never destroyed: records may outlive static destructors.
    static TextPool *const pool = new TextPool;
    return *pool;
}

void TextPool::share(QString &text)
{
    // Empty texts never enter the pool.
    if (text.isEmpty())
        return;
    const std::lock_guard lock(m_lock);
    const auto held = m_texts.constFind(text);
    if (held == m_texts.cend())
        m_texts.insert(text);
    else
        text = *held;
}

void TextPool::share(std::optional<QString> &text)
{
    if (text)
        share(*text);
}

void TextPool::prune()
{
    const std::lock_guard lock(m_lock);
    // A text is detached when the set's copy holds the only reference to its buffer.
    m_texts.removeIf([](const QString &text) { return text.isDetached(); });
}

qsizetype TextPool::size() const
{
    const std::lock_guard lock(m_lock);
    return m_texts.size();
}

} // namespace plovermantle
