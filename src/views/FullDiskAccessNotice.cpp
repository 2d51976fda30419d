/*
 * Builds a tinted, rounded warning panel indented 8 points from the left: a title row with an
 * orange triangle, a wrapped explanation, and a button that opens the system settings' full disk
 * access page. All parts are children of the panel, and the button's click handler uses no state
 * of the notice.
 */
#include "views/FullDiskAccessNotice.h"

#include "views/RoundedPanel.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"
#include "views/WrappedText.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace plovermantle {

FullDiskAccessNotice::FullDiskAccessNotice(QWidget *parent) : QWidget(parent)
{
    auto *indent = new QHBoxLayout(this);
    indent->setContentsMargins(8, 0, 0, 0);
    auto *panel = new RoundedPanel(tint(SystemColors::orange(), 0.1), 6, this);
    indent->addWidget(panel);

    auto *stack = new QVBoxLayout(panel);
    stack->setSpacing(6);
    stack->setContentsMargins(8, 8, 8, 8);

    auto *title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, SystemColors::orange(), panel));
    title->addWidget(
        textLabel(QStringLiteral("Full Disk Access Required"), TextStyles::sized(11, QFont::Bold), {}, panel));
    title->addStretch(1);
    stack->addLayout(title);

    // The explanation wraps to the panel's width in caption type, coloured with the secondary
    // colour read from the notice's palette.
    auto *explanation = new WrappedText(
        QStringLiteral("Grant Full Disk Access to Plovermantle in System Settings to load Safari profiles."), 0,
        Qt::AlignLeft, panel);
    explanation->setFont(TextStyles::caption());
    setTextColour(*explanation, SystemColors::secondary(palette()));
    stack->addWidget(explanation);

    m_openSettings = new QPushButton(QStringLiteral("Open System Settings"), panel);
    m_openSettings->setFont(TextStyles::caption());
    // A fixed size policy keeps the button at its text's width instead of stretching across the
    // panel; AlignLeft below puts it at the left edge.
    m_openSettings->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_openSettings, &QPushButton::clicked, this, [] {
        // Strict parsing rejects a malformed address, in which case the click does nothing rather
        // than hand it to the desktop.
        const QUrl address(kSettingsAddress, QUrl::StrictMode);
        if (address.isValid())
            QDesktopServices::openUrl(address);
    });
    stack->addWidget(m_openSettings, 0, Qt::AlignLeft);
}

} // namespace plovermantle
