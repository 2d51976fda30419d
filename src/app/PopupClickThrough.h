#pragma once

#include <QObject>

class QWidget;

namespace plovermantle {

// Lets the press that closes a popup also reach the window of this program
// it lands on. A popup takes every press while it is open and closes on one
// outside it; Qt on X11 then drops that press, so the first click on another
// window (the welcome window's "Next", say) would only close the popup.
// A press on another program's window only closes the popup: the popup's
// pointer grab kept it from that program.
class PopupClickThrough : public QObject {
    Q_OBJECT
public:
    // Watches `popup` (while it is shown as a popup) for as long as it lives.
    explicit PopupClickThrough(QWidget *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_popup;
};

} // namespace plovermantle
