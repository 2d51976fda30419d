/*
 * Builds the read-only detail pane for one selected node as a vertically scrolling stack: a header
 * with the kind badge and title, the ancestors as links, the target URL, metadata, and one
 * sync-status row per browser profile. Every widget is built once in the constructor from the
 * node, the configs and the view model, and the pane keeps no connection to them, so it shows the
 * state at the time it was built. The breadcrumbs getter is used only during construction.
 * Revealing an ancestor and opening the URL go out through the two stored callbacks.
 */
#include "views/BookmarkTreeDetailView.h"

#include "base/ScalarOrder.h"
#include "state/BookmarksTreeModel.h"
#include "store/ModelContext.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BrowserIcon.h"
#include "views/BrowserPalette.h"
#include "views/Clipboard.h"
#include "views/FocusRing.h"
#include "views/PlainButton.h"
#include "views/RoundedPanel.h"
#include "views/SymbolButton.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"
#include "views/WrappedText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace plovermantle {

namespace {

constexpr int kBadgeSize = 48;
constexpr int kBadgeSymbolSize = 22;
constexpr int kBrowserIconSize = 18;

// A bold caption in the parent palette's secondary colour, so every section title looks the same.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return textLabel(text, TextStyles::caption(QFont::Bold), SystemColors::secondary(parent->palette()), parent);
}

// No alignment on the stack: an aligned layout keeps to its size hint's
// height, which leaves out the lines that wrapped text needs at a narrower
// width than the hint's. The pane's own stack ends in a stretch instead.
QVBoxLayout *stack(QWidget *owner, int spacing, const QMargins &margins = {})
{
    // The new layout is installed on owner at once, so owner must not already have one.
    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// The kind's symbol on a tinted circle.
class KindBadge : public QWidget {
public:
    KindBadge(const BookmarkKind &kind, QWidget *parent) : QWidget(parent), m_kind(kind)
    {
        setFixedSize(kBadgeSize, kBadgeSize);
        setObjectName(QStringLiteral("kindBadge"));
        // The symbol and tint are also set as properties, so they can be read from the widget
        // without painting it.
        setProperty("symbol", kind.symbol);
        setProperty("tint", kind.colour);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The circle is filled with the kind's colour at 15% alpha; the 22-point symbol sits
        // centred, (48 - 22) / 2 = 13 points in from each edge.
        painter.setBrush(BrowserPalette::withAlpha(m_kind.colour, 0.15));
        painter.drawEllipse(rect());
        const int offset = (kBadgeSize - kBadgeSymbolSize) / 2;
        Symbols::icon(m_kind.symbol, m_kind.colour)
            .paint(&painter, QRect(offset, offset, kBadgeSymbolSize, kBadgeSymbolSize));
    }

private:
    BookmarkKind m_kind;
};

// The installed browser's icon, or a globe; drained of colour on request.
QPixmap syncRowIcon(const QString &bundleId, bool greyscale, const QPalette &palette)
{
    // A null icon from browserIcon falls back to the globe symbol.
    QIcon icon = browserIcon(bundleId);
    if (icon.isNull())
        icon = Symbols::icon(QStringLiteral("globe"), SystemColors::secondary(palette));
    // QIcon::pixmap can return a smaller pixmap than asked, so the image is then scaled to exactly
    // 18 by 18, ignoring aspect ratio.
    const QPixmap pixmap = QPixmap::fromImage(
        icon.pixmap(kBrowserIconSize, kBrowserIconSize)
            .toImage()
            .scaled(kBrowserIconSize, kBrowserIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return greyscale ? greyscaled(pixmap) : pixmap;
}

} // namespace

BookmarkTreeDetailView::BookmarkTreeDetailView(BookmarkNodePtr node, std::vector<BrowserConfigPtr> configs,
                                               const AppViewModel &viewModel, const ModelContext &context,
                                               RevealInTree revealInTree, BreadcrumbsList getBreadcrumbsList,
                                               OpenUrl openUrl, QWidget *parent)
    : QScrollArea(parent), m_node(std::move(node)), m_configs(std::move(configs)), m_viewModel(viewModel),
      m_revealInTree(std::move(revealInTree)), m_openUrl(std::move(openUrl))
{
    // The content is resized to the pane's width and there is no horizontal bar, so wrapped text
    // takes more lines instead of scrolling sideways.
    setMinimumWidth(kMinimumWidth);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    setWidget(content);
    // The pane takes the focus, and then its keys scroll it: it shows so.
    new FocusRing(this, 0);
    // A node removed from the store while selected leaves the pane empty.
    if (!m_node || context.isDeleted(m_node))
        return;

    // The header, the sections and the sync list are separated by dividers; within the sections
    // the spacing is 12.
    auto *layout = stack(content, 18, QMargins(20, 20, 20, 20));
    layout->addWidget(makeHeader(content));
    layout->addWidget(divider(content));
    auto *sections = new QWidget(content);
    auto *sectionsLayout = stack(sections, 12);
    // A node without ancestors gets no Location section.
    const std::vector<BookmarkNodePtr> ancestors = getBreadcrumbsList(*m_node);
    if (!ancestors.empty())
        sectionsLayout->addWidget(makeLocation(ancestors, sections));
    // Only a leaf with a URL gets the Target URL section; a folder or a leaf without a URL skips
    // it.
    if (m_node->type == BookmarkType::leaf && m_node->url)
        sectionsLayout->addWidget(makeTargetUrl(sections));
    sectionsLayout->addWidget(makeMetadata(sections));
    layout->addWidget(sections);
    layout->addWidget(divider(content));
    layout->addWidget(makeSynchronization(content));
    // The closing stretch keeps the sections at the top when the pane is taller than they are.
    layout->addStretch(1);
}

QSize BookmarkTreeDetailView::sizeHint() const
{
    // The width is always the ideal width, whatever the content; the height is the scroll area's
    // own.
    return QSize(kIdealWidth, QScrollArea::sizeHint().height());
}

QWidget *BookmarkTreeDetailView::makeHeader(QWidget *parent)
{
    const BookmarkKind kind = BookmarkKind::of(m_node->type, m_node->title);
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(12);
    row->addWidget(new KindBadge(kind, header), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    // The title wraps to at most two lines and shows the raw title, so an untitled node's title is
    // empty here, unlike the shownTitle fallback used in the lists.
    auto *title = new WrappedText(m_node->title, 2, Qt::AlignLeft, header);
    title->setObjectName(QStringLiteral("titleText"));
    title->setFont(TextStyles::title3(QFont::Bold));
    lines->addWidget(title);
    auto *caption = textLabel(kind.caption, TextStyles::caption(), SystemColors::secondary(palette()), header);
    caption->setObjectName(QStringLiteral("kindCaption"));
    lines->addWidget(caption);
    row->addLayout(lines, 1);
    return header;
}

QWidget *BookmarkTreeDetailView::makeLocation(const std::vector<BookmarkNodePtr> &ancestors, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("locationSection"));
    auto *layout = stack(section, 4);
    layout->addWidget(sectionLabel(QStringLiteral("Location"), section));

    // The links sit in a frameless area with both bars hidden; its height is fixed to the links'
    // hinted height, so it keeps one line however many ancestors there are.
    auto *scroll = new QScrollArea(section);
    // Tab goes through the links, scrolling each into view, not to the row.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *links = new QWidget(scroll);
    auto *row = new QHBoxLayout(links);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (size_t i = 0; i < ancestors.size(); ++i) {
        auto *link = new QPushButton(shownTitle(ancestors[i]->title, ancestors[i]->url), links);
        link->setObjectName(QStringLiteral("ancestorLink"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                .arg(SystemColors::blue().name()));
        // Each link captures a copy of its ancestor node, so the reveal does not depend on the
        // ancestors vector.
        connect(link, &QPushButton::clicked, this,
                [this, ancestor = *ancestors[i]] { m_revealInTree(ancestor); });
        row->addWidget(link, 0, Qt::AlignVCenter);
        // A chevron goes only between links, never after the last; e.g. three ancestors give link,
        // chevron, link, chevron, link.
        if (i + 1 < ancestors.size()) {
            auto *chevron = new QLabel(links);
            chevron->setObjectName(QStringLiteral("ancestorChevron"));
            chevron->setPixmap(Symbols::icon(QStringLiteral("chevron.right"), SystemColors::secondary(palette()))
                                   .pixmap(8, 8));
            row->addWidget(chevron, 0, Qt::AlignVCenter);
        }
    }
    // The stretch packs the links to the left when they fit.
    row->addStretch(1);
    scroll->setWidget(links);
    scroll->setFixedHeight(links->sizeHint().height());
    layout->addWidget(scroll);
    return section;
}

QWidget *BookmarkTreeDetailView::makeTargetUrl(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("targetUrlSection"));
    auto *layout = stack(section, 6);
    layout->addWidget(sectionLabel(QStringLiteral("Target URL"), section));

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    const QString text = *m_node->url;
    // Whether the text parses decides the section's form: a clickable link in underlined blue with
    // a three-line limit, or plain text in the panel with 0 passed as the line limit.
    const auto url = BookmarksTreeModel::parsedUrl(text);
    constexpr qreal kPanelRadius = 6;
    // The panel is created without a parent; one of the two branches below gives it one.
    auto *panel = new RoundedPanel(palette().color(QPalette::Base), kPanelRadius);
    auto *panelLayout = stack(panel, 0, QMargins(6, 6, 6, 6));
    QFont font = TextStyles::monospaced(13);
    auto *face = new WrappedText(text, url ? 3 : 0, Qt::AlignLeft, panel);
    QColor faceColour = palette().color(QPalette::Text);
    QWidget *shown = panel;
    if (url) {
        // A button, so that the keyboard opens it too.
        auto *link = new PlainButton(panel, kPanelRadius, section, panel->background());
        link->setObjectName(QStringLiteral("urlLink"));
        link->setCursor(Qt::PointingHandCursor);
        link->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        link->setToolTip(QStringLiteral("Click to open link in default browser"));
        font.setUnderline(true);
        faceColour = SystemColors::blue();
        // The click opens the parsed URL, while the copy button below uses the raw text.
        connect(link, &QAbstractButton::clicked, this, [this, target = *url] { m_openUrl(target); });
        shown = link;
    } else {
        // Without a button, the panel itself is given to the section and placed in the row.
        panel->setParent(section);
        panel->setObjectName(QStringLiteral("urlText"));
    }
    face->setFont(font);
    setTextColour(*face, faceColour);
    // The text lets the mouse through, so a click on it reaches the link button beneath.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    panelLayout->addWidget(face);
    row->addWidget(shown, 1, Qt::AlignVCenter);

    auto *copy = new SymbolButton(QStringLiteral("doc.on.doc"), 13, QSize(20, 20), section);
    copy->setObjectName(QStringLiteral("copyUrlButton"));
    copy->setTint(SystemColors::secondary(palette()));
    copy->setToolTip(QStringLiteral("Copy URL"));
    // Copy takes the raw text, whether or not it parses as a URL.
    connect(copy, &QAbstractButton::clicked, this, [text] { Clipboard::copyText(text); });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    return section;
}

QString BookmarkTreeDetailView::dateText(const QDateTime &time)
{
    // The default QLocale follows the system's locale, so both the date and the time formats are
    // the user's.
    const QLocale locale;
    const QDateTime local = time.toLocalTime();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format names the time zone; the medium style does not.
    timeFormat.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
    // The date uses the locale's short format, joined to the time by a comma.
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ")
           + locale.toString(local.time(), timeFormat.trimmed());
}

QWidget *BookmarkTreeDetailView::makeMetadata(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("metadataSection"));
    auto *layout = stack(section, 6);
    layout->addWidget(sectionLabel(QStringLiteral("Metadata"), section));
    auto *box = new RoundedPanel(palette().color(QPalette::Window), 6, section);
    auto *rows = stack(box, 8, QMargins(10, 10, 10, 10));
    rows->addWidget(new MetadataRow(QStringLiteral("Node ID"), m_node->id, box));
    // A node without a parent shows "None".
    rows->addWidget(new MetadataRow(QStringLiteral("Parent ID"), m_node->parentId.value_or(QStringLiteral("None")), box));
    rows->addWidget(new MetadataRow(QStringLiteral("Index"), QString::number(m_node->index), box));
    // mtime is shown in local time through dateText.
    rows->addWidget(new MetadataRow(QStringLiteral("Last Modified"), dateText(m_node->mtime), box));
    layout->addWidget(box);
    return section;
}

BookmarkTreeDetailView::StatusStyle BookmarkTreeDetailView::statusStyle(AppViewModel::NodeSyncStatus status,
                                                                        const QPalette &palette)
{
    using Status = AppViewModel::NodeSyncStatus;
    // The label comes from the view model for every status; only the colour and the greyscale flag
    // vary here. Greyscale is set only for a mismatch and for a pending write.
    const QString text = AppViewModel::displayText(status);
    switch (status) {
    case Status::synced:
        return {text, SystemColors::green(), false};
    case Status::mismatch:
        return {text, SystemColors::orange(), true};
    case Status::writePending:
        return {text, SystemColors::blue(), true};
    case Status::disabled:
        return {text, BrowserPalette::grey(), false};
    case Status::unknown:
        // unknown leaves the switch and takes the palette's secondary colour below.
        break;
    }
    return {text, SystemColors::secondary(palette), false};
}

std::vector<BrowserConfigPtr> BookmarkTreeDetailView::sortedConfigs(std::vector<BrowserConfigPtr> configs)
{
    // stable_sort keeps configs with equal browser names in their given order; scalarLess decides
    // the order of names.
    std::stable_sort(configs.begin(), configs.end(), [](const BrowserConfigPtr &a, const BrowserConfigPtr &b) {
        return scalarLess(a->browserName, b->browserName);
    });
    return configs;
}

QWidget *BookmarkTreeDetailView::makeSynchronization(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("syncSection"));
    auto *layout = stack(section, 10);
    layout->addWidget(textLabel(QStringLiteral("Browser Synchronization"), TextStyles::headline(), {}, section));
    // One row per config in browser-name order; with no configs the section holds only its
    // headline.
    for (const BrowserConfigPtr &config : sortedConfigs(m_configs))
        layout->addWidget(makeSyncRow(*config, section));
    return section;
}

QWidget *BookmarkTreeDetailView::makeSyncRow(const BrowserConfig &config, QWidget *parent)
{
    // The node's status in this config picks the badge's text and colours and whether the browser
    // icon is drained of colour.
    const StatusStyle style = statusStyle(m_viewModel.syncStatus(m_node->id, config), palette());
    auto *row = new RoundedPanel(palette().color(QPalette::Base), 6, parent);
    row->setObjectName(QStringLiteral("syncRow"));
    // configId, greyscale and statusColour are stored as properties, so each row's state can be
    // read back from its widgets.
    row->setProperty("configId", config.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("browserIcon"));
    icon->setProperty("greyscale", style.greyscale);
    icon->setFixedSize(kBrowserIconSize, kBrowserIconSize);
    icon->setPixmap(syncRowIcon(config.bundleId, style.greyscale, palette()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(textLabel(config.browserName, TextStyles::body(QFont::Bold), {}, row));
    names->addWidget(textLabel(config.profileName, TextStyles::caption(), SystemColors::secondary(palette()), row));
    layout->addLayout(names);
    // The stretch pushes the status badge to the trailing edge.
    layout->addStretch(1);

    auto *badge = textLabel(style.label, TextStyles::caption(QFont::Bold), style.colour, row);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setContentsMargins(6, 3, 6, 3);
    // The badge's fill comes from the style sheet below, not from the palette: the status colour
    // at 15% alpha behind text in the status colour itself.
    badge->setAutoFillBackground(false);
    const QColor fill = BrowserPalette::withAlpha(style.colour, 0.15);
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); border-radius: 6px; color: rgba(%5, %6, %7, %8); }")
                             .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF())
                             .arg(style.colour.red()).arg(style.colour.green()).arg(style.colour.blue())
                             .arg(style.colour.alphaF()));
    badge->setProperty("statusColour", style.colour);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    return row;
}

} // namespace plovermantle
