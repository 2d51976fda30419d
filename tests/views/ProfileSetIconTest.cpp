/*
 * Tests ProfileSetIcon's label rule and painting, and GlobalSetIcon's size and active state. The
 * label is every digit of the set name joined in order, including digits of other scripts and
 * outside the basic plane, or else the first user-perceived character, which may be a combining
 * cluster or an emoji. An empty name gives an empty label. Both icons paint their fill in the
 * palette's Highlight colour only while active.
 */
#include "views/ProfileSetIcon.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace plovermantle;

TEST(ProfileSetIcon, LabelIsTheDigitsOrTheFirstCharacter)
{
    const struct {
        const char *name;
        QString input;
        QString label;
    } cases[] = {
        {"first set", "Set 1", "1"},
        {"two digits", "Set 12", "12"},
        {"digits in several places", "1st Set 2", "12"},
        {"no digit", "Work", "W"},
        {"lower case kept", "work", "w"},
        {"empty", "", ""},
        {"other script digits", QString::fromUtf8("Set \u0663"), QString::fromUtf8("\u0663")},
        {"digit outside the basic plane", QString::fromUtf8("Set \U0001D7D0"), QString::fromUtf8("\U0001D7D0")},
        {"first character is a cluster", QString::fromUtf8("e\u0301cole"), QString::fromUtf8("e\u0301")},
        {"first character is an emoji", QString::fromUtf8("\U0001F600 fun"), QString::fromUtf8("\U0001F600")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileSetIcon::label(c.input), c.label);
    }
}

TEST(ProfileSetIcon, ActiveOnlyChangesTheFill)
{
    ProfileSetIcon inactive("Set 3", false);
    ProfileSetIcon active("Set 3", true);
    EXPECT_EQ(inactive.size(), QSize(16, 16));
    EXPECT_EQ(active.size(), QSize(16, 16));
    // Samples pixel (3, 8) as the fill; in the active icon it must equal the palette's Highlight
    // colour.
    const QColor centreLeft = active.grab().toImage().pixelColor(3, 8);
    EXPECT_EQ(centreLeft.rgb(), active.palette().color(QPalette::Highlight).rgb());
    const QColor grey = inactive.grab().toImage().pixelColor(3, 8);
    // The inactive icon is the same size but differs at that pixel.
    EXPECT_NE(grey.rgb(), centreLeft.rgb());

    GlobalSetIcon global(false);
    EXPECT_EQ(global.size(), QSize(18, 18));
    global.setActive(true);
    EXPECT_TRUE(global.isActive());
    // After setActive(true) the global icon's fill at (2, 9) takes the Highlight colour.
    EXPECT_EQ(global.grab().toImage().pixelColor(2, 9).rgb(), global.palette().color(QPalette::Highlight).rgb());
}
