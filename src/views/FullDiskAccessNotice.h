#pragma once

#include <QWidget>

class QPushButton;

namespace plovermantle {

// Stands in for Safari's profiles while the program may not read Safari's
// files: says so and offers to open the privacy page of the system settings.
class FullDiskAccessNotice : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSettingsAddress =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");

    explicit FullDiskAccessNotice(QWidget *parent = nullptr);

    QPushButton *openSettingsButton() const { return m_openSettings; }

private:
    QPushButton *m_openSettings;
};

} // namespace plovermantle
