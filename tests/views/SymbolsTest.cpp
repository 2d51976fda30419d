/*
 * Tests the Symbols table that maps names to tinted icons. coverage() renders an icon at 48 by 48
 * and reports what share of its pixels have any alpha, together with the colour of the most opaque
 * pixel. The tests require every name the windows use to be known and to draw a picture that is
 * neither empty nor nearly solid. They also check that the tint decides the colour and that an
 * unknown name yields a null icon.
 */
#include "views/Symbols.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Share of pixels that are drawn at all, and the colour of the most opaque one.
struct Coverage {
    double drawn = 0;
    QColor strongest;
};

Coverage coverage(const QIcon &icon)
{
    // Converting to ARGB32 makes pixelColor report alpha in one format, whatever format the pixmap
    // came in.
    const QImage image = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
    Coverage result;
    int drawn = 0;
    int bestAlpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0)
                ++drawn;
            // A strict comparison keeps the first pixel met, row by row, at the highest alpha; if
            // every pixel is transparent, strongest stays a default QColor.
            if (pixel.alpha() > bestAlpha) {
                bestAlpha = pixel.alpha();
                result.strongest = pixel;
            }
        }
    }
    // Share of drawn pixels; for example, 230 drawn of 48 × 48 = 2304 gives about 0.10.
    result.drawn = double(drawn) / (image.width() * image.height());
    return result;
}

} // namespace

TEST(Symbols, EveryNameTheWindowsUseHasAPicture)
{
    const QStringList used = {
        "bookmark", "bookmark.fill", "bookmark.square", "bookmark.slash", "folder", "folder.fill",
        "folder.badge.minus", "folder.badge.person.crop", "trash", "trash.fill", "link", "globe",
        "stop.fill", "pause.fill", "play.fill", "plus", "questionmark.circle",
        "exclamationmark.triangle.fill", "xmark.circle.fill", "person.crop.circle", "magnifyingglass",
        "doc.on.doc", "chevron.right", "chevron.up.square", "chevron.down.square", "arrow.right",
        "list.bullet.indent", "clock.arrow.circlepath", "arrow.triangle.2.circlepath"};
    for (const QString &name : used) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Symbols::names().contains(name));
        const Coverage drawn = coverage(Symbols::icon(name, Qt::red));
        // The lower bound rejects an icon that draws next to nothing; the upper bound rejects one
        // that fills almost the whole square.
        EXPECT_GT(drawn.drawn, 0.02);
        EXPECT_LT(drawn.drawn, 0.95);
    }
}

TEST(Symbols, TintColoursTheSymbol)
{
    for (const QColor &tint : {QColor(Qt::red), QColor(0, 122, 255)}) {
        const QColor strongest = coverage(Symbols::icon("stop.fill", tint)).strongest;
        // rgb() drops alpha, so only the colour channels of the most opaque pixel must equal the
        // tint.
        EXPECT_EQ(strongest.rgb(), tint.rgb());
    }
}

TEST(Symbols, UnknownNameGivesNullIcon)
{
    // Called without a tint; the second argument has a default.
    EXPECT_TRUE(Symbols::icon("no.such.symbol").isNull());
    EXPECT_FALSE(Symbols::icon("plus").isNull());
}
