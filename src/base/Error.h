#pragma once

#include <QString>
#include <stdexcept>

namespace plovermantle {

// The one error type of operations that may fail. `domain` names the layer
// ("store", "chrome", "firefox", "safari", "backup", ...), `code` a number
// within it, `description` the text shown to the user and logged.
class Error : public std::runtime_error {
public:
    Error(QString domain, int code, QString description);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &description() const { return m_description; }

private:
    QString m_domain;
    int m_code;
    QString m_description;
};

// The text of any exception: an Error's description, else what() as UTF-8.
QString describeError(const std::exception &error);

} // namespace plovermantle
