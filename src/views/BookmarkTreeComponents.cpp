#include "views/BookmarkTreeComponents.h"

#include "views/BrowserPalette.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextStyles.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

namespace plovermantle {

BookmarkKind BookmarkKind::of(BookmarkType type, const QString &title)
{
    if (type == BookmarkType::leaf)
        return {QStringLiteral("bookmark.fill"), SystemColors::blue(), QStringLiteral("Bookmark")};
    if (BookmarksTreeModel::isDeletionFolderTitle(title))
        return {QStringLiteral("trash.fill"), SystemColors::red(), QStringLiteral("Folder")};
    return {QStringLiteral("folder.fill"), SystemColors::orange(), QStringLiteral("Folder")};
}

QString shownTitle(const QString &title, const std::optional<QString> &url)
{
    if (!title.isEmpty())
        return title;
    return url && !url->isEmpty() ? *url : QStringLiteral("Untitled");
}

namespace {

constexpr int kFolderIconSize = 13;
constexpr int kLeafIconSize = 12;
constexpr int kSpacing = 6;
constexpr qreal kCornerRadius = 4;

BookmarksTreeModel::Key keyOf(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return BookmarksTreeModel::Key::up;
    case Qt::Key_Down:
        return BookmarksTreeModel::Key::down;
    case Qt::Key_Left:
        return BookmarksTreeModel::Key::left;
    case Qt::Key_Right:
        return BookmarksTreeModel::Key::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return BookmarksTreeModel::Key::returnKey;
    case Qt::Key_Space:
        return BookmarksTreeModel::Key::space;
    default:
        return BookmarksTreeModel::Key::other;
    }
}

void drawSymbol(QPainter &painter, const QString &name, const QColor &colour, const QRect &box)
{
    Symbols::icon(name, colour).paint(&painter, box);
}

} // namespace

BookmarkTreeList::BookmarkTreeList(BookmarksTreeModel &model, QWidget *parent)
    : VirtualRowList(parent), m_model(model), m_titleFont(TextStyles::body())
{
    m_titleHeight = QFontMetrics(m_titleFont).height();
    setPadding(10);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(&m_model, &BookmarksTreeModel::nodesChanged, this, &BookmarkTreeList::relayout);
    connect(&m_model, &BookmarksTreeModel::expandedIdsChanged, this, &BookmarkTreeList::relayout);
    connect(&m_model, &BookmarksTreeModel::expansionToggled, this, &BookmarkTreeList::animateToggle);
    connect(&m_model, &BookmarksTreeModel::selectedIdChanged, this, &BookmarkTreeList::showSelection);
    relayout();
}

const BookmarksTreeModel::VisibleRow *BookmarkTreeList::visibleRow(int row) const
{
    const auto &rows = m_model.getVisibleNodes();
    return row >= 0 && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
}

int BookmarkTreeList::countRows() const
{
    return int(m_model.getVisibleNodes().size());
}

int BookmarkTreeList::rowHeight(int row) const
{
    const auto *visible = visibleRow(row);
    const int content = visible && visible->element->isFolder() ? std::max(kChevronFrame, m_titleHeight)
                                                                : std::max(kLeafIconSize, m_titleHeight);
    return content + 2 * kVerticalInset;
}

int BookmarkTreeList::gapAbove(int row) const
{
    const auto *visible = visibleRow(row);
    return visible && visible->depth == 0 ? kTopLevelSpacing : 0;
}

QRect BookmarkTreeList::lineRect(int row) const
{
    const auto *visible = visibleRow(row);
    if (!visible)
        return {};
    return rowRect(row).adjusted(kIndent * visible->depth, 0, 0, 0);
}

QRect BookmarkTreeList::chevronRect(int row) const
{
    const auto *visible = visibleRow(row);
    if (!visible || !visible->element->isFolder())
        return {};
    const QRect line = lineRect(row);
    return QRect(line.left() + kFolderInset, line.center().y() - kChevronFrame / 2 + 1, kChevronFrame, kChevronFrame);
}

qreal BookmarkTreeList::chevronAngle(const QString &folderId) const
{
    if (const auto *animation = m_animations.value(folderId))
        return animation->currentValue().toReal() * 90.0;
    return m_model.isExpanded(folderId) ? 90.0 : 0.0;
}

void BookmarkTreeList::animateToggle(const QString &id, bool expanded)
{
    QVariantAnimation *&animation = m_animations[id];
    const qreal from = animation ? animation->currentValue().toReal() : (expanded ? 0.0 : 1.0);
    delete animation;
    animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(from);
    animation->setEndValue(expanded ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(animation, &QVariantAnimation::finished, this, [this, id, done = animation] {
        if (m_animations.value(id) == done) {
            m_animations.remove(id);
            done->deleteLater();
        }
        viewport()->update();
    });
    animation->start();
}

void BookmarkTreeList::showSelection()
{
    if (const auto &id = m_model.selectedId())
        scrollToRow(m_model.visibleIndex(*id));
    viewport()->update();
}

void BookmarkTreeList::paintRow(QPainter &painter, int row, const QRect &)
{
    const auto *visible = visibleRow(row);
    if (!visible)
        return;
    const BookmarkTreeModelElement &element = *visible->element;
    const QRect line = lineRect(row);
    const bool selected = m_model.selectedId() == element.id;

    // Rows that a running expansion reveals fade in with it.
    for (auto it = m_animations.cbegin(); it != m_animations.cend(); ++it) {
        if (m_model.isExpanded(it.key()) && element.id.startsWith(it.key() + QLatin1Char(':')))
            painter.setOpacity(std::min(painter.opacity(), it.value()->currentValue().toReal()));
    }

    QPainterPath clip;
    clip.addRoundedRect(line, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    if (selected)
        painter.fillRect(line, SystemColors::accent(palette()));
    else if (row == hoveredRow())
        painter.fillRect(line, BrowserPalette::withAlpha(BrowserPalette::grey(), 0.15));

    if (element.isFolder())
        paintFolderLine(painter, element, line, selected);
    else
        paintLeafLine(painter, element, line, selected);
}

void BookmarkTreeList::paintFolderLine(QPainter &painter, const BookmarkTreeModelElement &element, const QRect &line,
                                       bool selected)
{
    const int centreY = line.center().y() + 1;
    const QRect chevron(line.left() + kFolderInset, centreY - kChevronFrame / 2, kChevronFrame, kChevronFrame);
    painter.save();
    painter.translate(QRectF(chevron).center());
    painter.rotate(chevronAngle(element.id));
    drawSymbol(painter, QStringLiteral("chevron.right"), SystemColors::secondary(palette()), QRect(-5, -5, 10, 10));
    painter.restore();

    QColor iconColour = BookmarksTreeModel::isDeletionFolderTitle(element.title) ? SystemColors::red()
                                                                                 : SystemColors::blue();
    if (selected)
        iconColour = BrowserPalette::withAlpha(Qt::white, 0.9);
    const QRect icon(chevron.right() + 1 + kSpacing, centreY - kFolderIconSize / 2, kFolderIconSize, kFolderIconSize);
    drawSymbol(painter,
               BookmarksTreeModel::isDeletionFolderTitle(element.title) ? QStringLiteral("trash.fill")
                                                                        : QStringLiteral("folder.fill"),
               iconColour, icon);

    const int titleLeft = icon.right() + 1 + kSpacing;
    paintTitle(painter, shownTitle(element.title, element.url),
               QRect(titleLeft, line.top(), line.right() + 1 - kFolderInset - titleLeft, line.height()), selected);
}

void BookmarkTreeList::paintLeafLine(QPainter &painter, const BookmarkTreeModelElement &element, const QRect &line,
                                     bool selected)
{
    const int centreY = line.center().y() + 1;
    const QColor iconColour = selected ? BrowserPalette::withAlpha(Qt::white, 0.8) : SystemColors::secondary(palette());
    const QRect icon(line.left() + kLeafInset, centreY - kLeafIconSize / 2, kLeafIconSize, kLeafIconSize);
    drawSymbol(painter, QStringLiteral("link"), iconColour, icon);

    const int titleLeft = icon.right() + 1 + kSpacing;
    paintTitle(painter, shownTitle(element.title, element.url),
               QRect(titleLeft, line.top(), line.right() + 1 - kLeafInset - titleLeft, line.height()), selected);
}

void BookmarkTreeList::paintTitle(QPainter &painter, const QString &title, const QRect &box, bool selected)
{
    painter.setFont(m_titleFont);
    painter.setPen(selected ? QColor(Qt::white) : palette().color(QPalette::Text));
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(m_titleFont).elidedText(title, Qt::ElideRight, box.width()));
}

void BookmarkTreeList::rowClicked(int row, const QPoint &inRow)
{
    const auto *visible = visibleRow(row);
    if (!visible)
        return;
    const QString id = visible->element->id;
    if (chevronRect(row).contains(inRow + rowRect(row).topLeft()))
        m_model.toggleExpanded(id);
    else if (lineRect(row).contains(inRow + rowRect(row).topLeft()))
        m_model.setSelectedId(id);
}

void BookmarkTreeList::rowDoubleClicked(int row, const QPoint &inRow)
{
    const auto *visible = visibleRow(row);
    if (!visible || !lineRect(row).contains(inRow + rowRect(row).topLeft()))
        return;
    const BookmarkTreeModelElement &element = *visible->element;
    if (element.isFolder()) {
        m_model.toggleExpanded(element.id);
    } else {
        m_model.setSelectedId(element.id);
        if (const auto url = BookmarksTreeModel::parsedUrl(element.url))
            m_model.openUrl(*url);
    }
}

void BookmarkTreeList::keyPressEvent(QKeyEvent *event)
{
    // A key the tree does not handle goes on to the window, unconsumed.
    event->setAccepted(m_model.handleKey(keyOf(event->key())));
}

MetadataRow::MetadataRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_value(new WrappedText(value, kMaxLines, Qt::AlignRight, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_label->setFont(TextStyles::caption(true));
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, SystemColors::secondary(palette()));
    m_label->setPalette(labelPalette);
    m_label->setFixedWidth(kLabelWidth);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_value->setFont(TextStyles::monospaced(10));

    layout->addWidget(m_label, 0, Qt::AlignTop);
    layout->addStretch(1);
    layout->addWidget(m_value, 1, Qt::AlignTop);
}

} // namespace plovermantle
