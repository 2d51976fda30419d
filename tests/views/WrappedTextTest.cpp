/*
 * Tests of WrappedText, the label that wraps text into at most maxLines lines, where 0 means no
 * limit. Each test uses a 10-point monospaced font and sizes the widget to heightForWidth. It then
 * checks the lines the widget reports, or compares grabbed images of it.
 */
#include "views/TextStyles.h"
#include "views/WrappedText.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// The text drawn at its own height for `width`.
QImage drawn(const QString &text, int maxLines, int width)
{
    WrappedText shown(text, maxLines, Qt::AlignLeft);
    shown.setFont(TextStyles::monospaced(10));
    // Taking the height from heightForWidth gives room for every line the widget decides to show.
    shown.resize(width, shown.heightForWidth(width));
    return shown.grab().toImage();
}

TEST(WrappedTextTest, CutTextEndsInAnEllipsis)
{
    // At 120 px, thirty characters fit in two lines and two hundred do not. With a limit of 0, the
    // two hundred are wrapped in full.
    const struct {
        const char *name;
        QString text;
        int maxLines;
        bool cut;
    } cases[] = {
        {"fits", "short", 2, false},
        {"two lines, two allowed", QString(30, 'x'), 2, false},
        {"more than allowed", QString(200, 'x'), 2, true},
        {"no limit", QString(200, 'x'), 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WrappedText shown(c.text, c.maxLines, Qt::AlignLeft);
        shown.setFont(TextStyles::monospaced(10));
        shown.resize(120, shown.heightForWidth(120));
        const QStringList lines = shown.shownLines();
        if (c.maxLines > 0) {
            EXPECT_LE(lines.size(), c.maxLines);
        }
        // U+2026 is the horizontal ellipsis, which ends the last line only when text was cut.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << qPrintable(lines.last());
        if (!c.cut) {
            // Uncut lines joined with nothing between them must give back the exact text, so no
            // character is lost or added at a wrap.
            EXPECT_EQ(lines.join(QString()), c.text);
        }
    }
}

TEST(WrappedTextTest, UnderscoresOnTheLastLineAreDrawn)
{
    // The same text with spaces for underscores: whatever differs is the underscores.
    for (const QString &text : {QStringLiteral("wiki/Ada_Lovelace"), QString(40, 'x') + QStringLiteral("Ada_Lovelace")}) {
        SCOPED_TRACE(qPrintable(text));
        QString spaced = text;
        spaced.replace(u'_', u' ');
        // If the underscores were not drawn, both images would match, because spaces also leave
        // those pixels blank.
        EXPECT_NE(drawn(text, 0, 150), drawn(spaced, 0, 150));
    }
}

} // namespace
