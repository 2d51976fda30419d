/*
 * Builds the program's error type, which hands its description to runtime_error too, and gives any
 * exception's text.
 */
#include "base/Error.h"

namespace plovermantle {

Error::Error(QString domain, int code, QString description)
    : std::runtime_error(description.toStdString()),
      m_domain(std::move(domain)),
      m_code(code),
      m_description(std::move(description))
{
}

QString describeError(const std::exception &error)
{
    // An Error answers with its own QString, skipping the UTF-8 round trip through what().
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

} // namespace plovermantle
