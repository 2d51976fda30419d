#include "app/WindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace plovermantle;

// These tests run on a 1366 × 768 screen at scale 2 (683 × 384 points), as
// the SmallScreen tests do.
namespace {

QRect area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The frame of openbox's default theme, in device pixels: a 20 pixel title
// bar, a border of 1 and a bottom edge of 5. Until a window is shown, the
// window manager keeps its frame to itself.
constexpr QMargins kOpenboxFrame(1, 20, 1, 5);

void show(QWidget &window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
}

std::string describe(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "×"
           + std::to_string(rect.height());
}

} // namespace

// Qt hands the window manager a place only for a window that was moved;
// one that was not is placed where the window manager chooses (openbox
// cascades or centres it), not every window in one corner.
TEST(SmallScreenWindowFit, AWindowThatFitsIsLeftWhereThePlatformPutsIt)
{
    QWidget unfitted;
    unfitted.resize(300, 200);
    show(unfitted);

    QWidget window;
    window.resize(300, 200);
    WindowFit::fit(window);
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "the window was given a place of its own";
    show(window);
    EXPECT_EQ(window.geometry(), unfitted.geometry());

    // Brought forward again where it fits: it stays.
    window.move(100, 80);
    QCoreApplication::processEvents();
    const QRect before = window.geometry();
    WindowFit::fit(window);
    EXPECT_EQ(window.geometry(), before);
}

TEST(SmallScreenWindowFit, AWindowPlacedPartlyOffScreenIsMovedIn)
{
    const struct {
        const char *name;
        QPoint at;
    } cases[] = {
        {"past the right and bottom edges", area().bottomRight() - QPoint(150, 100)},
        {"past the bottom edge", QPoint(100, area().bottom() - 50)},
        {"past the right edge", QPoint(area().right() - 40, 60)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        window.move(c.at);
        WindowFit::fit(window);
        show(window);
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area().contains(frame)) << describe(frame);
        // Moved no further than it had to go.
        EXPECT_TRUE(frame.right() == area().right() || frame.bottom() == area().bottom()) << describe(frame);
    }
}

// The frame is not known when the window is fitted: room is left for a
// title bar, so that the window manager can place the window with its title
// bar on screen.
TEST(SmallScreenWindowFit, AWindowLargerThanTheScreenIsCappedSoItsTitleBarStaysOnScreen)
{
    const struct {
        const char *name;
        QSize size;
        bool fixed;
    } cases[] = {
        {"resizable, wider and taller", QSize(900, 700), false},
        {"resizable, taller", QSize(300, 600), false},
        {"fixed, taller", QSize(450, 450), true},
    };
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        if (c.fixed)
            window.setFixedSize(c.size);
        else
            window.resize(c.size);
        WindowFit::fit(window);
        const QSize underOpenbox = area().size().shrunkBy(kOpenboxFrame / scale);
        EXPECT_LE(window.width(), underOpenbox.width());
        EXPECT_LE(window.height(), underOpenbox.height());
        if (c.size.width() < underOpenbox.width()) {
            EXPECT_EQ(window.width(), c.size.width()) << "narrowed though it fit";
        }

        show(window);
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area().contains(frame)) << describe(frame);
        if (c.fixed) {
            EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "no longer of a fixed size";
        }
    }
}
