/*
 * Runs the welcome window's walkthrough over the slides list: a scrolling slide area, a row of
 * page dots and Back, Next and Get Started buttons. Each dot and button calls setCurrentPage,
 * which ignores pages out of range or already current; showSlide then builds the new slide and
 * cross-fades it with the old, and updateControls moves the focus and shows the buttons that fit
 * the page. m_currentPage, m_slide and m_fadingOut carry the state between these calls.
 */
#include "views/OnboardingView.h"

#include "views/FocusRing.h"
#include "views/OnboardingSlide.h"
#include "views/ProminentButton.h"
#include "views/SystemColors.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace plovermantle {
namespace {

// Both fades of a switch last this long and run together with an in-out curve.
constexpr int kFadeMilliseconds = 350;
constexpr int kDotSize = 8;
constexpr int kDotSpacing = 8;
// Around each dot, room for its focus ring apart from the dot, whose own
// colours change with the slide shown.
constexpr int kDotRingRoom = 3;

// An 8 × 8 dot; checked while its slide is shown. Clicking never unchecks it:
// the view decides which dot is current.
class PageDot : public QAbstractButton {
public:
    explicit PageDot(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        // The dot widget is 8 + 2 × 3 = 14 points square; the painted dot takes the middle 8, the
        // ring the whole square.
        setFixedSize(kDotSize + 2 * kDotRingRoom, kDotSize + 2 * kDotRingRoom);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Empty, so a click leaves the checked state as it was until updateControls sets it; the
    // clicked signal still reaches the view.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor colour = SystemColors::blue();
        if (!isChecked()) {
            colour = palette().color(QPalette::WindowText);
            // An unchecked dot uses the window text colour at 30 percent of the secondary colour's
            // opacity.
            colour.setAlphaF(SystemColors::secondary(palette()).alphaF() * 0.3f);
        }
        painter.setBrush(colour);
        painter.drawEllipse(rect().adjusted(kDotRingRoom, kDotRingRoom, -kDotRingRoom, -kDotRingRoom));
        if (FocusRing::isShown(*this))
            FocusRing::paint(painter, rect(), width() / 2.0, palette(), QColor());
    }
};

void fade(QWidget *widget, qreal from, qreal to, bool deleteWhenDone)
{
    // The effect and the animation are both owned by the widget, so they go with it;
    // DeleteWhenStopped frees the animation once it ends.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(kFadeMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // At the end an outgoing widget is deleted later, while an incoming one drops its effect so it
    // is drawn without it; removing the effect also deletes it.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, deleteWhenDone] {
        if (deleteWhenDone)
            widget->deleteLater();
        else
            widget->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The button at the large control size.
QPushButton *atLargeSize(QPushButton *button)
{
    // 30 points high and at least 90 wide.
    button->setMinimumHeight(30);
    button->setMinimumWidth(90);
    return button;
}

} // namespace

const QList<OnboardingView::Slide> &OnboardingView::slides()
{
    // Built on the first call and shared afterwards; its size sets the number of dots and the last
    // page.
    static const QList<Slide> all = {
        {"folder.badge.person.crop", "Unified Syncing",
         "Plovermantle acts as a hub that keeps your bookmarks in sync across all connected browser profiles."},
        {"list.bullet.indent", "Preserved Organization",
         "Your hierarchy is strictly maintained. The sync engine intelligently normalizes folder structures."},
        {"bookmark.square", "Unified Viewer",
         "Use the Unified Bookmarks window to explore your unified bookmarkes hierarchy for all connected browser profiles."},
        {"arrow.triangle.2.circlepath", "Live Activity Queue",
         "View synchronization diffs straight from the menu bar. We queue updates to your bookmarks until you close the browser app."},
        {"trash", "Safe Deletion Folder",
         "Items you delete in other browsers are moved into the 'Deleted by Plovermantle' folder to prevent cloud resurrection loops."},
        {"clock.arrow.circlepath", "Automated Backups",
         "We auto backup your bookmarks before any changes. You can explore and restore your previous states via the Backups Manager."},
    };
    return all;
}

OnboardingView::OnboardingView(QWidget *parent) : QWidget(parent)
{
    setFixedSize(450, 450);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Where the screen leaves less than the whole window, the slide scrolls
    // and the dots and buttons stay in view.
    auto *body = new QScrollArea(this);
    // The scroll area takes no focus, so Tab moves only among the dots and buttons.
    body->setFocusPolicy(Qt::NoFocus);
    body->setFrameShape(QFrame::NoFrame);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setWidgetResizable(true);
    m_slideArea = new QWidget(body);
    auto *stack = new QStackedLayout(m_slideArea);
    // StackAll keeps every slide in the stack visible, so the outgoing and incoming slides overlap
    // while they cross-fade.
    stack->setStackingMode(QStackedLayout::StackAll);
    // The bottom margins here and below subtract the dot's ring room, so the gaps measured from
    // the painted dots stay 10 and 20 points.
    stack->setContentsMargins(0, 0, 0, 10 - kDotRingRoom);
    body->setWidget(m_slideArea);
    layout->addWidget(body, 1);

    auto *dotRow = new QHBoxLayout;
    dotRow->setContentsMargins(0, 0, 0, 20 - kDotRingRoom);
    // Spacing of 8 − 6 = 2 between dot widgets leaves 8 points between painted dots, as each
    // carries 3 points of ring room on either side.
    dotRow->setSpacing(kDotSpacing - 2 * kDotRingRoom);
    dotRow->addStretch(1);
    for (int index = 0; index < slides().size(); ++index) {
        auto *dot = new PageDot(this);
        // index is captured by value, so each dot opens its own page.
        connect(dot, &QAbstractButton::clicked, this, [this, index] { setCurrentPage(index); });
        dotRow->addWidget(dot);
        m_dots << dot;
    }
    dotRow->addStretch(1);
    layout->addLayout(dotRow);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(30, 0, 30, 30);
    m_back = atLargeSize(new QPushButton(QStringLiteral("Back"), this));
    const QMargins prominentPadding(16, 4, 16, 4);
    constexpr qreal kProminentRadius = 6;
    m_next = atLargeSize(new ProminentButton(QStringLiteral("Next"), prominentPadding, kProminentRadius, this));
    m_getStarted =
        atLargeSize(new ProminentButton(QStringLiteral("Get Started"), prominentPadding, kProminentRadius, this));
    // Both forward buttons carry the default mark; updateControls keeps only one of them visible.
    m_next->setDefault(true);
    m_getStarted->setDefault(true);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    buttons->addWidget(m_getStarted);
    layout->addLayout(buttons);

    // Back and Next step by one from m_currentPage; setCurrentPage drops a step past either end.
    connect(m_back, &QPushButton::clicked, this, [this] { setCurrentPage(m_currentPage - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { setCurrentPage(m_currentPage + 1); });
    // Get Started closes the top-level window holding the view, not just the view.
    connect(m_getStarted, &QPushButton::clicked, this, [this] { window()->close(); });

    // No slide exists yet, so showSlide places slide 0 without a fade.
    showSlide(0);
    updateControls();
}

void OnboardingView::setCurrentPage(int page)
{
    // Out-of-range pages and the current page are ignored, so clicking the current dot builds
    // nothing.
    if (page < 0 || page >= slides().size() || page == m_currentPage)
        return;
    m_currentPage = page;
    showSlide(page);
    updateControls();
}

void OnboardingView::showSlide(int page)
{
    auto *stack = static_cast<QStackedLayout *>(m_slideArea->layout());
    // A slide still fading out from an earlier switch is deleted at once, so rapid clicks leave at
    // most the outgoing and incoming slides in the stack.
    if (m_fadingOut)
        delete m_fadingOut.data();
    const Slide &entry = slides().at(page);
    auto *incoming = new OnboardingSlide(entry.systemImage, entry.title, entry.description, m_slideArea);
    stack->addWidget(incoming);
    stack->setCurrentWidget(incoming);
    // Only when a slide was already shown do the two cross-fade: the old one is deleted when its
    // fade ends, the new one loses its opacity effect.
    if (m_slide) {
        m_fadingOut = m_slide;
        fade(m_slide, 1.0, 0.0, true);
        fade(incoming, 0.0, 1.0, false);
    }
    m_slide = incoming;
}

void OnboardingView::updateControls()
{
    const bool last = m_currentPage == slides().size() - 1;
    // The focus stays where the user is: on the button that takes the place
    // of the one that goes, "Next" giving way to "Get Started" and back, and
    // "Back" leaving the first slide to "Next".
    QPushButton *forward = last ? m_getStarted : m_next;
    // Focus moves to the forward button only when it was on Next or Get Started, or on Back on the
    // first page, where Back is about to hide. show() comes first because a hidden button cannot
    // take the focus.
    if (m_next->hasFocus() || m_getStarted->hasFocus() || (m_back->hasFocus() && m_currentPage == 0)) {
        forward->show();
        forward->setFocus(Qt::OtherFocusReason);
    }
    // Back hides on the first page; Next shows on every page but the last, and Get Started only on
    // the last.
    m_back->setVisible(m_currentPage > 0);
    m_next->setVisible(!last);
    m_getStarted->setVisible(last);
    for (int index = 0; index < m_dots.size(); ++index) {
        m_dots[index]->setChecked(index == m_currentPage);
        // Each dot is repainted so the blue follows the current page.
        m_dots[index]->update();
    }
}

} // namespace plovermantle
