/*
 * Tests for OnboardingView, a fixed-size window of six slides that can be reached by Back and Next
 * buttons or by a row of dot buttons, with a Get Started button on the last slide. Two helpers
 * read the view's state: controls() records which navigation buttons are visible, and
 * checkedDots() counts the checked dots. The tests check button visibility and the checked dot on
 * each page, jumping to a page by its dot, and closing the window with Get Started without writing
 * settings. They also check that the longest text fits above the dots, where focus moves when a
 * focused button hides, and the Tab order.
 */
#include "IsolatedSettings.h"
#include "TabWalk.h"
#include "state/UserDefaults.h"
#include "views/OnboardingSlide.h"
#include "views/OnboardingView.h"
#include "views/SystemColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Which of the three navigation buttons are visible on the current slide, as filled in by
// controls().
struct Controls {
    bool back;
    bool next;
    bool getStarted;
};

Controls controls(const OnboardingView &view)
{
    // isVisibleTo(&view) judges visibility relative to the view, so the answer holds even while
    // the view itself was never shown, as in ButtonsPerSlide.
    return {view.backButton()->isVisibleTo(&view), view.nextButton()->isVisibleTo(&view),
            view.getStartedButton()->isVisibleTo(&view)};
}

// The tests expect exactly one checked dot, the one whose index is the current page.
int checkedDots(const OnboardingView &view)
{
    int count = 0;
    for (QAbstractButton *dot : view.dots())
        count += dot->isChecked() ? 1 : 0;
    return count;
}

} // namespace

TEST(OnboardingView, ButtonsPerSlide)
{
    OnboardingView view;
    EXPECT_EQ(view.size(), QSize(450, 450));
    ASSERT_EQ(OnboardingView::slides().size(), 6);
    ASSERT_EQ(view.dots().size(), 6);

    const char *titles[] = {"Unified Syncing",     "Preserved Organization", "Unified Viewer",
                            "Live Activity Queue", "Safe Deletion Folder",   "Automated Backups"};
    // Walks forward with the Next button; the last page is not clicked past, because Next is
    // hidden there.
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(view.currentPage(), page);
        EXPECT_EQ(view.currentSlide()->title(), titles[page]);
        // Back shows on every page but the first, Next on every page but the last, and Get Started
        // only on the last.
        const Controls shown = controls(view);
        EXPECT_EQ(shown.back, page > 0);
        EXPECT_EQ(shown.next, page < 5);
        EXPECT_EQ(shown.getStarted, page == 5);
        EXPECT_EQ(checkedDots(view), 1);
        EXPECT_TRUE(view.dots()[page]->isChecked());
        if (page < 5)
            QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    }
    // Back from the last page returns to page 4.
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(view.currentPage(), 4);
}

TEST(OnboardingView, DotJumpsStraightToItsSlide)
{
    OnboardingView view;
    QTest::mouseClick(view.dots()[3], Qt::LeftButton);
    EXPECT_EQ(view.currentPage(), 3);
    EXPECT_TRUE(controls(view).back);
    // Clicking the dot of the current page again keeps that page and still leaves one dot checked.
    QTest::mouseClick(view.dots()[3], Qt::LeftButton);
    EXPECT_EQ(view.currentPage(), 3);
    EXPECT_EQ(checkedDots(view), 1);
    EXPECT_TRUE(view.dots()[3]->isChecked());
}

TEST(OnboardingView, GetStartedClosesTheWindowAndStoresNothing)
{
    test::IsolatedSettings isolated;

    auto *view = new OnboardingView;
    // With WA_DeleteOnClose, closing schedules a deferred delete, so the destroyed signal only
    // fires once those events are processed.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
    QSignalSpy destroyed(view, &QObject::destroyed);
    view->setCurrentPage(5);
    view->getStartedButton()->click();
    EXPECT_FALSE(view->isVisible());
    // Processes the pending deferred deletes now, so the spy can count exactly one destroyed
    // signal.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_TRUE(userDefaults().allKeys().isEmpty());
}

TEST(OnboardingView, LongestDescriptionFitsTheWindow)
{
    OnboardingView view;
    view.show();
    view.setCurrentPage(3);
    QTest::qWait(500);
    EXPECT_EQ(view.size(), QSize(450, 450));
    // The slide's bottom edge must lie above the top of the first dot, and the window must not
    // have grown to make room.
    EXPECT_LE(view.currentSlide()->geometry().bottom(), view.dots().first()->geometry().top());
}

// A button that goes leaves the focus on the one that takes its place, not
// on the first dot, seven Tabs away from "Get Started".
TEST(OnboardingView, TheFocusStaysOnTheButtonThatTakesThePlaceOfTheOneThatGoes)
{
    OnboardingView view;
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Gives the button Tab focus and presses Space, which activates it as a click would, then
    // returns the page it led to.
    const auto press = [&view](QPushButton *button) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        return view.currentPage();
    };
    view.setCurrentPage(4);
    // Next on page 4 leads to the last page, where Next hides and focus passes to Get Started in
    // its place.
    EXPECT_EQ(press(view.nextButton()), 5);
    EXPECT_EQ(QApplication::focusWidget(), view.getStartedButton());
    // Back stays visible on page 4, so focus stays on it.
    EXPECT_EQ(press(view.backButton()), 4);
    EXPECT_EQ(QApplication::focusWidget(), view.backButton());
    view.setCurrentPage(5);
    view.getStartedButton()->setFocus(Qt::TabFocusReason);
    // A page change made in code also moves focus from the hidden Get Started to Next.
    view.setCurrentPage(4);
    EXPECT_EQ(QApplication::focusWidget(), view.nextButton());
    view.setCurrentPage(1);
    // On page 0 Back hides and focus passes to Next.
    EXPECT_EQ(press(view.backButton()), 0);
    EXPECT_EQ(QApplication::focusWidget(), view.nextButton());
}

TEST(OnboardingView, TabReachesTheDotsAndButtonsAndSpaceUsesThem)
{
    OnboardingView view;
    view.show();
    view.setCurrentPage(2);
    // On page 2 the expected order is the six dots, then Back, then Next; Get Started is hidden
    // there.
    std::vector<QWidget *> controls(view.dots().begin(), view.dots().end());
    controls.push_back(view.backButton());
    controls.push_back(view.nextButton());
    test::expectTabOrder(test::walkTab(view), controls);

    while (QApplication::focusWidget() != view.dots()[4])
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Space on a focused dot selects its page, as a click does.
    QTest::keyClick(view.dots()[4], Qt::Key_Space);
    EXPECT_EQ(view.currentPage(), 4);
}
