/*
 * Maps symbol names to icons. Each entry in a static table pairs a freedesktop theme name with a
 * function that draws the glyph on a 24 × 24 grid. icon() wraps an entry in a SymbolEngine, which
 * at paint time prefers a themed pixmap recoloured to the wanted tint, and otherwise draws the
 * glyph itself at the target's device pixels. The path helpers feed only the drawing functions,
 * and symbolLabel turns an icon into a fixed-size QLabel.
 */
#include "views/Symbols.h"

#include "views/TextStyles.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <functional>
#include <map>

namespace plovermantle::Symbols {
namespace {

// Glyphs are drawn on a 24 × 24 grid; the painter is scaled to the target.
using Draw = std::function<void(QPainter &, const QColor &)>;

struct Symbol {
    QString themeName; // a freedesktop name; its "-symbolic" variant is tried first
    Draw draw;
};

// Round caps and joins keep stroked ends and corners soft at small sizes. Width is in grid units,
// so the default of 2 is one twelfth of the glyph.
QPen line(const QColor &colour, qreal width = 2.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void fill(QPainter &p, const QPainterPath &path, const QColor &colour)
{
    p.fillPath(path, colour);
}

void stroke(QPainter &p, const QPainterPath &path, const QColor &colour, qreal width = 2.0)
{
    p.strokePath(path, line(colour, width));
}

// Builds a rectangle whose bottom edge notches up at the middle to 72% of the height. For example,
// bookmarkPath(6, 3, 12, 18) puts the notch point at (12, 15.96).
QPainterPath bookmarkPath(qreal left, qreal top, qreal width, qreal height)
{
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(left + width, top);
    path.lineTo(left + width, top + height);
    path.lineTo(left + width / 2, top + height * 0.72);
    path.lineTo(left, top + height);
    path.closeSubpath();
    return path;
}

// The tab is the stretch at y 6 from x 2 to 9, which steps down to the body top at y 8.
QPainterPath folderPath()
{
    QPainterPath path;
    path.moveTo(2, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8);
    path.lineTo(22, 8);
    path.lineTo(22, 20);
    path.lineTo(2, 20);
    path.closeSubpath();
    return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath roundedSquare(qreal left, qreal top, qreal side, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(left, top, side, side), radius, radius);
    return path;
}

// The lid (y 4–6) and handle (y 2–4) rectangles never overlap the body, which starts at y 7.
// Because of that, filling under the default odd-even rule still covers every part.
QPainterPath trashPath()
{
    QPainterPath path;
    path.moveTo(5, 7);
    path.lineTo(19, 7);
    path.lineTo(17.5, 21);
    path.lineTo(6.5, 21);
    path.closeSubpath();
    path.addRect(QRectF(3, 4, 18, 2));
    path.addRect(QRectF(9, 2, 6, 2));
    return path;
}

QPainterPath chevronPath(QPointF a, QPointF tip, QPointF b)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(tip);
    path.lineTo(b);
    return path;
}

// An arc of a circle around (12, 12) with an arrow head at its end.
void arrowArc(QPainter &p, const QColor &colour, qreal radius, qreal startDegrees, qreal spanDegrees)
{
    // arcMoveTo places the pen at the start angle without drawing a line from the centre, and
    // arcTo then sweeps spanDegrees. A negative span runs clockwise on screen.
    QPainterPath arc;
    const QRectF box(12 - radius, 12 - radius, 2 * radius, 2 * radius);
    arc.arcMoveTo(box, startDegrees);
    arc.arcTo(box, startDegrees, spanDegrees);
    stroke(p, arc, colour);
    const QPointF end = arc.currentPosition();
    // angleAtPercent gives the direction of travel at the arc's end, in degrees counter-clockwise.
    // Rotating by its negative on the y-down screen points the head's tip at (3, 0) onward, with
    // its base spanning ±3 across the line.
    const qreal tangent = arc.angleAtPercent(1.0);
    p.save();
    p.translate(end);
    p.rotate(-tangent);
    QPainterPath head;
    head.moveTo(3, 0);
    head.lineTo(-2, -3);
    head.lineTo(-2, 3);
    head.closeSubpath();
    fill(p, head, colour);
    p.restore();
}

void text(QPainter &p, const QColor &colour, const QRectF &box, const QString &glyph)
{
    // The point size is the box height, for example 12 for the question mark's box. Because the
    // glyph painter is scaled to the grid, the text grows with the icon.
    p.setFont(TextStyles::sized(int(box.height()), QFont::Bold, p.font()));
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, glyph);
}

// A filled shape with a glyph cut out of it.
void filledWithCutout(QPainter &p, const QPainterPath &shape, const QColor &colour,
                      const std::function<void(QPainter &)> &cutout)
{
    // The shape is drawn on its own layer so the Clear cutout removes only the shape's pixels, not
    // what the glyph drew before it, such as the folder outline under the minus badge. The layer
    // holds four pixels per grid unit and is drawn back over the whole grid.
    QImage layer(24 * 4, 24 * 4, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(4, 4);
        lp.fillPath(shape, colour);
        // In Clear mode the cutout's colour is ignored; everything it covers becomes transparent.
        lp.setCompositionMode(QPainter::CompositionMode_Clear);
        cutout(lp);
    }
    p.drawImage(QRectF(0, 0, 24, 24), layer);
}

const std::map<QString, Symbol> &table()
{
    // The table is built once, on first use, as a function-local static. Its keys are the names
    // icon() looks up. An empty theme name means the drawn glyph is always used.
    static const std::map<QString, Symbol> symbols = {
        {"bookmark", {"user-bookmarks", [](QPainter &p, const QColor &c) {
             stroke(p, bookmarkPath(6, 3, 12, 18), c);
         }}},
        {"bookmark.fill", {"user-bookmarks", [](QPainter &p, const QColor &c) {
             fill(p, bookmarkPath(5, 2, 14, 20), c);
         }}},
        {"bookmark.square", {"", [](QPainter &p, const QColor &c) {
             stroke(p, roundedSquare(3, 3, 18, 4), c);
             fill(p, bookmarkPath(8.5, 6.5, 7, 11), c);
         }}},
        {"bookmark.slash", {"", [](QPainter &p, const QColor &c) {
             stroke(p, bookmarkPath(6, 3, 12, 18), c);
             p.setPen(line(c));
             p.drawLine(QPointF(3, 3), QPointF(21, 21));
         }}},
        {"folder", {"folder", [](QPainter &p, const QColor &c) { stroke(p, folderPath(), c); }}},
        {"folder.fill", {"folder", [](QPainter &p, const QColor &c) { fill(p, folderPath(), c); }}},
        {"folder.badge.minus", {"", [](QPainter &p, const QColor &c) {
             stroke(p, folderPath(), c);
             filledWithCutout(p, circle(18, 18, 5.5), c, [](QPainter &lp) {
                 // A 6 × 2 bar centred on the badge circle at (18, 18) forms the minus.
                 lp.fillRect(QRectF(15, 17, 6, 2), Qt::black);
             });
         }}},
        {"folder.badge.person.crop", {"", [](QPainter &p, const QColor &c) {
             stroke(p, folderPath(), c);
             fill(p, circle(12, 12.5, 2.5), c);
             QPainterPath shoulders;
             shoulders.moveTo(7.5, 19);
             shoulders.cubicTo(8, 15.5, 16, 15.5, 16.5, 19);
             shoulders.closeSubpath();
             fill(p, shoulders, c);
         }}},
        {"trash", {"user-trash", [](QPainter &p, const QColor &c) {
             stroke(p, trashPath(), c, 1.6);
         }}},
        {"trash.fill", {"user-trash", [](QPainter &p, const QColor &c) { fill(p, trashPath(), c); }}},
        {"link", {"insert-link", [](QPainter &p, const QColor &c) {
             p.save();
             // Two overlapping 11 × 7 pill outlines are laid along the x axis around the grid
             // centre. Turning them by −45° tilts them up to the right on the y-down screen.
             p.translate(12, 12);
             p.rotate(-45);
             QPainterPath links;
             links.addRoundedRect(QRectF(-10, -3.5, 11, 7), 3.5, 3.5);
             links.addRoundedRect(QRectF(-1, -3.5, 11, 7), 3.5, 3.5);
             stroke(p, links, c);
             p.restore();
         }}},
        {"globe", {"web-browser", [](QPainter &p, const QColor &c) {
             QPainterPath globe = circle(12, 12, 9);
             globe.addEllipse(QPointF(12, 12), 4, 9);
             globe.moveTo(3, 12);
             globe.lineTo(21, 12);
             globe.moveTo(4.5, 7.5);
             globe.lineTo(19.5, 7.5);
             globe.moveTo(4.5, 16.5);
             globe.lineTo(19.5, 16.5);
             stroke(p, globe, c, 1.5);
         }}},
        {"stop.fill", {"media-playback-stop", [](QPainter &p, const QColor &c) {
             fill(p, roundedSquare(5, 5, 14, 2.5), c);
         }}},
        {"pause.fill", {"media-playback-pause", [](QPainter &p, const QColor &c) {
             QPainterPath bars;
             bars.addRoundedRect(QRectF(6, 4, 4, 16), 1, 1);
             bars.addRoundedRect(QRectF(14, 4, 4, 16), 1, 1);
             fill(p, bars, c);
         }}},
        {"play.fill", {"media-playback-start", [](QPainter &p, const QColor &c) {
             QPainterPath triangle;
             triangle.moveTo(7, 4);
             triangle.lineTo(20, 12);
             triangle.lineTo(7, 20);
             triangle.closeSubpath();
             fill(p, triangle, c);
         }}},
        {"plus", {"list-add", [](QPainter &p, const QColor &c) {
             p.setPen(line(c, 2.5));
             p.drawLine(QPointF(12, 4), QPointF(12, 20));
             p.drawLine(QPointF(4, 12), QPointF(20, 12));
         }}},
        {"questionmark.circle", {"help-about", [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 9.5), c, 1.6);
             text(p, c, QRectF(6, 6, 12, 12), QStringLiteral("?"));
         }}},
        {"exclamationmark.triangle.fill", {"dialog-warning", [](QPainter &p, const QColor &c) {
             QPainterPath triangle;
             triangle.moveTo(12, 2.5);
             triangle.lineTo(22.5, 21);
             triangle.lineTo(1.5, 21);
             triangle.closeSubpath();
             filledWithCutout(p, triangle, c, [](QPainter &lp) {
                 // The stem and dot are cut through the fill, so the backdrop shows through the
                 // triangle there.
                 lp.fillRect(QRectF(11, 8.5, 2, 7), Qt::black);
                 lp.fillRect(QRectF(11, 17, 2, 2), Qt::black);
             });
         }}},
        {"xmark.circle.fill", {"edit-clear", [](QPainter &p, const QColor &c) {
             filledWithCutout(p, circle(12, 12, 10), c, [](QPainter &lp) {
                 lp.setPen(line(Qt::black, 2));
                 lp.drawLine(QPointF(8, 8), QPointF(16, 16));
                 lp.drawLine(QPointF(16, 8), QPointF(8, 16));
             });
         }}},
        {"person.crop.circle", {"avatar-default", [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 9.5), c, 1.6);
             fill(p, circle(12, 9.5, 3.5), c);
             QPainterPath shoulders;
             shoulders.moveTo(6, 18.5);
             shoulders.cubicTo(7.5, 13.5, 16.5, 13.5, 18, 18.5);
             shoulders.closeSubpath();
             fill(p, shoulders, c);
         }}},
        {"magnifyingglass", {"edit-find", [](QPainter &p, const QColor &c) {
             stroke(p, circle(10, 10, 6), c);
             p.setPen(line(c, 2.5));
             p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
         }}},
        {"doc.on.doc", {"edit-copy", [](QPainter &p, const QColor &c) {
             QPainterPath back;
             back.addRoundedRect(QRectF(8, 3, 12, 14), 2, 2);
             stroke(p, back, c, 1.6);
             QPainterPath front;
             front.addRoundedRect(QRectF(4, 7, 12, 14), 2, 2);
             // The front page is first filled with the application's window colour, so the back
             // page's outline does not show through it. On any other backdrop, that fill stays
             // visible.
             p.fillPath(front, QGuiApplication::palette().color(QPalette::Window));
             stroke(p, front, c, 1.6);
         }}},
        {"chevron.right", {"pan-end", [](QPainter &p, const QColor &c) {
             stroke(p, chevronPath({9, 4}, {17, 12}, {9, 20}), c, 2.5);
         }}},
        {"chevron.up.square", {"pan-up", [](QPainter &p, const QColor &c) {
             stroke(p, roundedSquare(3, 3, 18, 4), c, 1.6);
             stroke(p, chevronPath({8, 14}, {12, 10}, {16, 14}), c);
         }}},
        {"chevron.down.square", {"pan-down", [](QPainter &p, const QColor &c) {
             stroke(p, roundedSquare(3, 3, 18, 4), c, 1.6);
             stroke(p, chevronPath({8, 10}, {12, 14}, {16, 10}), c);
         }}},
        {"arrow.right", {"go-next", [](QPainter &p, const QColor &c) {
             p.setPen(line(c));
             p.drawLine(QPointF(4, 12), QPointF(19, 12));
             stroke(p, chevronPath({13, 6}, {19, 12}, {13, 18}), c);
         }}},
        {"list.bullet.indent", {"format-indent-more", [](QPainter &p, const QColor &c) {
             for (int row = 0; row < 3; ++row) {
                 // The rows sit at y 6, 12 and 18. The first starts at x 3 and the lower two are
                 // indented to x 8. Each bullet is centred at x + 1, and its line runs from x + 5
                 // to 21.
                 const qreal y = 6 + row * 6;
                 const qreal x = row == 0 ? 3 : 8;
                 fill(p, circle(x + 1, y, 1.5), c);
                 p.setPen(line(c, 1.8));
                 p.drawLine(QPointF(x + 5, y), QPointF(21, y));
             }
         }}},
        {"clock.arrow.circlepath", {"document-open-recent", [](QPainter &p, const QColor &c) {
             // Starting at 200° and sweeping 320° clockwise ends the ring at 240°, which leaves a
             // 40° gap on the lower left. The hands then point straight up and down to the right.
             arrowArc(p, c, 9, 200, -320);
             p.setPen(line(c, 1.8));
             p.drawLine(QPointF(12, 12), QPointF(12, 7));
             p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
         }}},
        {"arrow.triangle.2.circlepath", {"view-refresh", [](QPainter &p, const QColor &c) {
             // Two 130° clockwise arcs start half a turn apart, so each arrow chases the other's
             // tail.
             arrowArc(p, c, 8, 160, -130);
             arrowArc(p, c, 8, 340, -130);
         }}},
    };
    return symbols;
}

QPixmap themePixmap(const QString &themeName, const QSize &size)
{
    // An empty name returns a null pixmap, which sends the engine to the drawn glyph.
    if (themeName.isEmpty())
        return {};
    for (const QString &name : {themeName + QStringLiteral("-symbolic"), themeName}) {
        // A name the current theme lacks is skipped. A found icon can still yield a null pixmap at
        // this size, which moves the loop on to the next name.
        if (!QIcon::hasThemeIcon(name))
            continue;
        const QPixmap pixmap = QIcon::fromTheme(name).pixmap(size);
        if (!pixmap.isNull())
            return pixmap;
    }
    return {};
}

// Paints one symbol on demand, at whatever size a view asks for.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(const Symbol &symbol, const QColor &tint) : m_symbol(symbol), m_tint(tint) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // An invalid tint follows the application palette's window-text colour, read at every
        // paint. Disabled mode multiplies the alpha by 0.4.
        QColor colour = m_tint.isValid() ? m_tint : QGuiApplication::palette().color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        // This centres the largest square in rect. For example, a 20 × 16 rect at device pixel
        // ratio 2 gives a 16-unit square offset by 2 across, and a picture of 32 × 32 device
        // pixels.
        const int side = qMin(rect.width(), rect.height());
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                           side, side);
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize pixels = square.size() * scale;

        QPixmap picture = themePixmap(m_symbol.themeName, pixels);
        if (picture.isNull()) {
            picture = QPixmap(pixels);
            picture.fill(Qt::transparent);
            QPainter glyph(&picture);
            glyph.setRenderHint(QPainter::Antialiasing);
            // This maps the 24-unit grid onto the pixel size, for example 32 / 24 ≈ 1.33 pixels
            // per unit.
            glyph.scale(pixels.width() / 24.0, pixels.height() / 24.0);
            m_symbol.draw(glyph, colour);
        } else {
            // Theme symbols come in one colour; take the wanted one.
            picture = picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter tint(&picture);
            // SourceIn keeps the theme pixmap's alpha and replaces its colour, so every covered or
            // antialiased pixel takes `colour` at the same coverage.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(picture.rect(), colour);
        }
        painter->drawPixmap(square, picture);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A newly made pixmap has a device pixel ratio of 1, so paint renders exactly `size`
        // pixels into it.
        QPixmap result(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    QIconEngine *clone() const override { return new SymbolEngine(m_symbol, m_tint); }

private:
    Symbol m_symbol;
    QColor m_tint;
};

} // namespace

QIcon icon(const QString &systemName, const QColor &tint)
{
    // An unknown name gives a null QIcon. A found name gets a new engine, which the QIcon takes
    // ownership of.
    const auto found = table().find(systemName);
    if (found == table().end())
        return {};
    return QIcon(new SymbolEngine(found->second, tint));
}

QStringList names()
{
    QStringList result;
    // std::map keeps its keys sorted, so the names come out in QString order rather than in table
    // order.
    for (const auto &[name, symbol] : table())
        result << name;
    return result;
}

} // namespace plovermantle::Symbols

namespace plovermantle {

QLabel *symbolLabel(const QString &systemName, int pixelSize, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The label is fixed to one square, and an unknown name leaves it empty. The systemName
    // property lets other code tell which symbol the label shows.
    label->setFixedSize(pixelSize, pixelSize);
    label->setPixmap(Symbols::icon(systemName, colour).pixmap(QSize(pixelSize, pixelSize)));
    label->setProperty("systemName", systemName);
    return label;
}

} // namespace plovermantle
