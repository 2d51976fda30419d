/*
 * Builds the small widgets the bookmarks tree view shows: two centred notices, one for an empty
 * tree and one for when nothing is selected, and buttons faced with a profile-set badge. Both
 * notices go through makeNotice, which stacks a symbol, a headline and a caption between two equal
 * stretches, so the group sits in the middle of whatever height it is given.
 */
#include "views/BookmarksTreeViewHelpers.h"

#include "views/PlainButton.h"
#include "views/ProfileSetIcon.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace plovermantle::BookmarksTreeViewHelpers {

namespace {

// Centres and wraps a label made by textLabel, so a long headline or caption breaks into several
// lines within the notice's width.
QLabel *centredLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *label = textLabel(text, font, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A symbol, a headline and a caption, stacked and centred 12 points apart.
QWidget *makeNotice(const QString &symbol, int symbolSize, const QString &headline, bool secondaryHeadline,
                    const QString &caption, int captionInset, QWidget *parent)
{
    auto *notice = new QWidget(parent);
    auto *layout = new QVBoxLayout(notice);
    layout->setSpacing(12);
    layout->addStretch(1);
    // One secondary colour, read from the palette the notice inherits from its parent, serves the
    // symbol, the caption and, when secondaryHeadline is set, the headline.
    const QColor secondary = SystemColors::secondary(notice->palette());
    auto *icon = new QLabel(notice);
    icon->setObjectName(QStringLiteral("noticeSymbol"));
    // Keeps the symbol's name on the label, since the drawn pixmap does not carry it.
    icon->setProperty("symbol", symbol);
    icon->setPixmap(Symbols::icon(symbol, secondary).pixmap(symbolSize, symbolSize));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *title = centredLabel(headline, TextStyles::headline(),
                               secondaryHeadline ? secondary : notice->palette().color(QPalette::WindowText), notice);
    layout->addWidget(title);
    auto *hint = centredLabel(caption, TextStyles::caption(), secondary, notice);
    // Only the caption is inset on both sides, which narrows the width it wraps in: 20 points in
    // the empty state, 40 in the placeholder.
    hint->setContentsMargins(captionInset, 0, captionInset, 0);
    layout->addWidget(hint);
    layout->addStretch(1);
    return notice;
}

} // namespace

QWidget *makeEmptyState(QWidget *parent)
{
    return makeNotice(QStringLiteral("bookmark.slash"), 32, QStringLiteral("No Bookmarks"), false,
                      QStringLiteral("Connect profiles in the tray and sync to import them here."), 20, parent);
}

QWidget *makePlaceholder(QWidget *parent)
{
    return makeNotice(QStringLiteral("bookmark"), 48, QStringLiteral("Select a bookmark or folder"), true,
                      QStringLiteral("Browse hierarchies and inspect synchronized states across browsers."), 40,
                      parent);
}

QAbstractButton *makeChip(QWidget *badge, bool isActive, const QString &help, QWidget *parent)
{
    // The badge becomes the button's face, and half its width goes to PlainButton (12.0 for a
    // 24-wide badge). The fill depends on isActive and the parent's palette, so parent is
    // dereferenced here and must not be null.
    auto *chip = new PlainButton(badge, badge->width() / 2.0, parent, ProfileSetIcon::fill(isActive, parent->palette()));
    chip->setToolTip(help);
    return chip;
}

} // namespace plovermantle::BookmarksTreeViewHelpers
