#pragma once

// For widget tests only: walks the keyboard focus through a window.

#include "views/FocusRing.h"
#include "views/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace plovermantle::test {

// One control that Tab gave the focus to.
struct TabStop {
    QWidget *widget;
    // It showed a mark that stands out while it had the focus.
    bool showsFocus;
};

// Where the control's focus mark may lie: the control, and the panel of a
// text field that shows the field's mark.
inline QRect markArea(QWidget &window, QWidget &control)
{
    QRect area(control.mapTo(&window, QPoint(0, 0)), control.size());
    for (QWidget *up = control.parentWidget(); up && up != &window; up = up->parentWidget()) {
        for (const FocusRing *ring : up->findChildren<FocusRing *>(Qt::FindDirectChildrenOnly)) {
            if (ring->shownFor() == &control)
                area |= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
        }
    }
    return area & window.rect();
}

// Whether the focused look differs from the unfocused one by a mark that
// stands out: pixels whose colours differ by a contrast of 3:1 or more, as
// many as a line along two sides of the part of the picture they take (a
// ring round a circle has more than that, a caret less).
inline bool showsMark(const QImage &focused, const QImage &unfocused)
{
    if (focused.size() != unfocused.size())
        return true;
    int strong = 0;
    QRect taken;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (SystemColors::contrast(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >= 3.0) {
                ++strong;
                taken |= QRect(x, y, 1, 1);
            }
        }
    }
    return strong > 0 && strong >= taken.width() + taken.height();
}

// Activates `window` and presses Tab until the focus comes back to the
// first control it reached (at most `limit` presses): every control reached,
// in turn.
inline std::vector<TabStop> walkTab(QWidget &window, int limit = 200)
{
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    std::vector<TabStop> stops;
    QWidget *previous = nullptr;
    QRect previousArea;
    QImage previousFocused;
    for (int press = 0; press < limit; ++press) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(from, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget *now = QApplication::focusWidget();
        if (previous)
            stops.push_back({previous, showsMark(previousFocused, window.grab(previousArea).toImage())});
        if (!now || (!stops.empty() && now == stops.front().widget))
            break;
        previous = now;
        previousArea = markArea(window, *now);
        previousFocused = window.grab(previousArea).toImage();
    }
    return stops;
}

// The widgets of `stops`, in turn.
inline std::vector<QWidget *> widgetsOf(const std::vector<TabStop> &stops)
{
    std::vector<QWidget *> widgets;
    for (const TabStop &stop : stops)
        widgets.push_back(stop.widget);
    return widgets;
}

// Expects `expected` among the stops in this order (going round from the
// first of them), each showing its focus.
inline void expectTabOrder(const std::vector<TabStop> &stops, const std::vector<QWidget *> &expected)
{
    const std::vector<QWidget *> widgets = widgetsOf(stops);
    size_t at = 0;
    bool started = false;
    for (size_t step = 0; step < 2 * widgets.size() && at < expected.size(); ++step) {
        const size_t position = step % widgets.size();
        if (widgets[position] == expected[at]) {
            started = true;
            EXPECT_TRUE(stops[position].showsFocus) << "no focus mark on control " << at << " ("
                                                    << expected[at]->metaObject()->className() << ")";
            ++at;
        } else if (started && std::find(expected.begin(), expected.end(), widgets[position]) != expected.end()) {
            ADD_FAILURE() << "control " << at << " (" << expected[at]->metaObject()->className()
                          << ") comes later than its place";
            return;
        }
    }
    EXPECT_EQ(at, expected.size()) << "Tab never reaches control " << at << " ("
                                   << (at < expected.size() ? expected[at]->metaObject()->className() : "") << ")";
}

} // namespace plovermantle::test
