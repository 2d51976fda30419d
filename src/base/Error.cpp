#include "base/Error.h"

namespace plovermantle {

Error::Error(QString domain, int code, QString description)
    : std::runtime_error(description.toStdString()),
      m_domain(std::move(domain)),
      m_code(code),
      m_description(std::move(description))
{
}

} // namespace plovermantle
