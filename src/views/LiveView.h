#pragma once

#include <QWidget>

class QVBoxLayout;

namespace plovermantle {

// A view that keeps nothing between redraws: each redraw builds its content
// afresh from the state it shows. Any number of change notices within one
// turn of the event loop lead to one redraw in the next turn, so a click
// handler never loses the widget it runs in. Controls that should keep the
// keyboard focus across redraws carry a name of their own (objectName).
class LiveView : public QWidget {
    Q_OBJECT
public:
    explicit LiveView(QWidget *parent = nullptr);

    // Builds the content now.
    void redraw();

signals:
    // The content was built again; its size may have changed.
    void redrawn();

protected:
    void scheduleRedraw();
    virtual QWidget *makeContent() = 0;

private:
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    bool m_redrawScheduled = false;
};

} // namespace plovermantle
