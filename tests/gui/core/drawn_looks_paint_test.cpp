// The drawn looks painted into images: each button look idle, hot and
// pressed, the settings orb, a list row normal, hovered and selected, the
// context menu's hovered row and the profile card's identity marks, checked
// at a few pixels against the theme's colours.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <functional>

#include "gui/dialogs/button_painters.h"
#include "gui/dialogs/list_row_painter.h"
#include "gui/dialogs/profile_card.h"
#include "gui/dialogs/theme_menu.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "gui/views/window_dress.h"
#include "gui/webview/reactions.h"
#include "gui/webview/theme_apply.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Runs draw on an opaque image pre-filled with magenta and hands back the result for pixel checks.
// Magenta stands for "never painted": a spot that draw leaves alone still reads 255, 0, 255, which
// the empty-rectangle check on the orb button depends on. The painter is ended before the return,
// because a QImage must not leave the function while a painter is still active on it.
QImage paint(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

// Forces alpha to 0xFF, so a comparison with an opaque qRgb value depends on red, green and blue
// alone. The point must lie inside the image, since QImage::pixel gives no usable value outside
// it.
QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

// Builds a state with a fixed one-letter label and font, so two pictures made from it differ only
// by the arguments. The alert flags are not set here; the nav button test switches them itself.
OwnerButtonState button(int id, bool tool, bool hot, bool pressed) {
    OwnerButtonState s;
    s.id = id;
    s.tool_parent = tool;
    s.hot = hot;
    s.pressed = pressed;
    s.text = QStringLiteral("X");
    s.font = QFont(QStringLiteral("DejaVu Sans"), 9);
    return s;
}

// Gives each test the same start, theme 0 in dark mode, because the settings and the palette are
// global and the expected colours are partly literals. The settings are written after the reset
// and before apply_theme, so the theme that gets applied is the one chosen here.
class DrawnLooksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        ui_settings().theme = 0;
        ui_settings().dark = true;
        apply_theme();
    }
    void TearDown() override { test::reset_gui_core(); }
};

TEST(ButtonLookTest, LookFollowsTheIdAndTheParent) {
    struct Case {
        int id;
        bool tool;
        ButtonLook look;
    };
    // Ids with a look of their own keep it whatever the parent: 202 is Nav under a tool parent and
    // 246 is Nav without one. Id 420 appears twice because there only the parent flag decides
    // between Tool and Main.
    for (const Case& c : std::vector<Case>{{202, true, ButtonLook::Nav},
                                           {246, false, ButtonLook::Nav},
                                           {208, false, ButtonLook::Orb},
                                           {209, true, ButtonLook::Orb},
                                           {103, true, ButtonLook::Send},
                                           {420, true, ButtonLook::Tool},
                                           {420, false, ButtonLook::Main}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(select_button_look(c.id, c.tool), c.look);
    }
    EXPECT_TRUE(is_tool_window_class(QStringLiteral("vnprompt")));
    // The class name is matched without regard to case, as the all-lower and all-upper spellings
    // show.
    EXPECT_TRUE(is_tool_window_class(QStringLiteral("VNFRIENDPROMPT")));
    EXPECT_TRUE(is_tool_window_class(QStringLiteral("VNThread")));
    EXPECT_FALSE(is_tool_window_class(QStringLiteral("VelkoNodeWnd")));
    // A COLORREF holds blue in the high byte and red in the low one, so 0x283E1C reads as red 1C,
    // green 3E, blue 28.
    EXPECT_EQ(colorref_rgb(0x283E1C), qRgb(0x1C, 0x3E, 0x28));
    // Each channel is clamped on its own: 250 + 48 stops at 255 while 10 and 128 become 58 and
    // 176. Going down, 20 - 36 stops at 0 and 40 - 36 leaves 4.
    EXPECT_EQ(shift_channels(qRgb(250, 10, 128), 48), qRgb(255, 58, 176));
    EXPECT_EQ(shift_channels(qRgb(20, 0, 40), -36), qRgb(0, 0, 4));
    // The radius is capped at half the shorter side, 20 / 2 = 10 and 6 / 2 = 3, but does not fall
    // below 1, even for a 1 by 1 face.
    EXPECT_EQ(soft_face_radius(12, 20, 40), 10);
    EXPECT_EQ(soft_face_radius(8, 100, 6), 3);
    EXPECT_EQ(soft_face_radius(8, 1, 1), 1);
    const QRect item(0, 0, 100, 32);
    // QRect built from two points includes both, so the item ends at (99, 31). The raised face
    // stops 3 short of that, at (96, 28); the pressed one starts at (1, 1) and ends one past the
    // item's last pixel.
    EXPECT_EQ(button_face_rect(item, 3, false), QRect(QPoint(0, 0), QPoint(96, 28)));
    EXPECT_EQ(button_face_rect(item, 3, true), QRect(QPoint(1, 1), QPoint(100, 32)));
}

TEST_F(DrawnLooksTest, MainLookFacesFollowHotAndPressed) {
    const ThemePalette& p = theme_palette();
    const QSize size(80, 30);
    const QImage idle = paint(size, [&](QPainter& g) {
        draw_owner_button(g, QRect(QPoint(0, 0), size), button(500, false, false, false));
    });
    const QImage hot = paint(size, [&](QPainter& g) {
        draw_owner_button(g, QRect(QPoint(0, 0), size), button(500, false, true, false));
    });
    const QImage pressed = paint(size, [&](QPainter& g) {
        draw_owner_button(g, QRect(QPoint(0, 0), size), button(500, false, false, true));
    });
    // The top right corner lies outside the face and shows the background; the samples near the
    // left edge read the face itself.
    EXPECT_EQ(at(idle, 79, 0), p[kLabelBackground]);
    EXPECT_EQ(at(idle, 4, 12), p[11]);
    EXPECT_EQ(at(hot, 4, 12), p[12]);
    EXPECT_EQ(at(pressed, 6, 12), colorref_rgb(0x0A0808));
}

TEST_F(DrawnLooksTest, ToolLookDrawsItsThemeFaceOnTheWindowBackground) {
    const QSize size(100, 32);
    auto face_at = [&](bool hot) {
        const QImage image = paint(size, [&](QPainter& g) {
            draw_owner_button(g, QRect(QPoint(0, 0), size), button(420, true, hot, false));
        });
        // Checked inside the helper, so the corner is verified for the idle and the hot picture
        // alike.
        EXPECT_EQ(at(image, 99, 0), tool_window_colours().window_bg);
        return at(image, 50, 14);
    };
    const QRgb idle = face_at(false);
    const QRgb hot = face_at(true);
    EXPECT_NE(idle, hot);
    // The gradient runs around the face colour: the middle is near it.
    EXPECT_NEAR(qGreen(idle), qGreen(colorref_rgb(0x283E1C)), 24);
    // Green 0x5C is 92, so 68 to 116 passes, while the idle check accepts 38 to 86. The two ranges
    // overlap, which is why the states are also compared with each other above.
    EXPECT_NEAR(qGreen(hot), qGreen(colorref_rgb(0x3C5C2E)), 24);
}

TEST_F(DrawnLooksTest, NavButtonGlowsWhileItsAlertIsSet) {
    const ThemePalette& p = theme_palette();
    const QSize size(160, 40);
    OwnerButtonState state = button(218, false, false, false);
    const QImage calm =
        paint(size, [&](QPainter& g) { draw_owner_button(g, QRect(QPoint(0, 0), size), state); });
    state.threads_alert = true;
    const QImage alert =
        paint(size, [&](QPainter& g) { draw_owner_button(g, QRect(QPoint(0, 0), size), state); });
    EXPECT_EQ(at(calm, 0, 0), p[kCaptionBackground]);
    EXPECT_EQ(at(calm, 150, 20), p[kCaptionBackground]);
    // As a COLORREF this is red 40, green 1C, blue 08, a dark red in place of the panel colour.
    EXPECT_EQ(at(alert, 150, 20), colorref_rgb(0x081C40));
    // An alert on the other button changes nothing here.
    state.threads_alert = false;
    state.dms_alert = true;
    const QImage other =
        paint(size, [&](QPainter& g) { draw_owner_button(g, QRect(QPoint(0, 0), size), state); });
    EXPECT_EQ(at(other, 150, 20), p[kCaptionBackground]);
}

TEST_F(DrawnLooksTest, SendLookAndOrbButtonsPaintTheirBackgrounds) {
    const QSize size(90, 40);
    const QImage send = paint(size, [&](QPainter& g) {
        draw_owner_button(g, QRect(QPoint(0, 0), size), button(103, false, false, false));
    });
    EXPECT_EQ(at(send, 89, 0), theme_palette()[kLabelBackground]);
    const QImage orb = paint(size, [&](QPainter& g) {
        draw_owner_button(g, QRect(QPoint(0, 0), size), button(208, false, false, false));
    });
    EXPECT_EQ(at(orb, 1, 1), theme_palette()[kCaptionBackground]);
    // A rectangle of zero width must draw nothing at all, so the magenta fill survives.
    const QImage nothing = paint(QSize(10, 10), [&](QPainter& g) {
        draw_owner_button(g, QRect(0, 0, 0, 10), button(208, false, false, false));
    });
    EXPECT_EQ(at(nothing, 5, 5), qRgb(255, 0, 255));
}

// The gear (208) and the theme toggle (209) wear the main window's drawn
// faces over the panel colour, the toggle's face following the brightness.
TEST_F(DrawnLooksTest, OrbButtonsWearTheGearAndThemeToggleFaces) {
    const QSize size(40, 40);
    const QRect box(QPoint(0, 0), size);
    // Builds the expected picture by hand: panel colour first, then the given drawing. The palette
    // is read at each call, so it follows the theme applied in the loop below. Whole images are
    // compared, so one differing pixel fails the test.
    auto face = [&](const std::function<void(QPainter&)>& draw) {
        return paint(size, [&](QPainter& g) {
            g.fillRect(box, QColor::fromRgb(theme_palette()[kCaptionBackground]));
            draw(g);
        });
    };
    for (bool dark : {true, false}) {
        ui_settings().dark = dark;
        // Changing the setting is not enough; the theme is applied again before anything is
        // painted.
        apply_theme();
        for (bool hot : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "dark " << dark << " hot " << hot);
            const QImage gear = paint(size, [&](QPainter& g) {
                draw_owner_button(g, box, button(kGearButtonLookId, false, hot, false));
            });
            EXPECT_EQ(gear,
                      face([&](QPainter& g) { draw_gear_button(g, QRectF(box), hot, false); }));
            const QImage toggle = paint(size, [&](QPainter& g) {
                draw_owner_button(g, box, button(kDarkToggleLookId, false, hot, false));
            });
            EXPECT_EQ(toggle, face([&](QPainter& g) {
                          draw_theme_toggle_button(g, QRectF(box), hot, false);
                      }));
            // The equality above would also hold if both sides drew nothing, so the face must
            // differ from the bare panel.
            EXPECT_NE(toggle, face([](QPainter&) {}));
        }
    }
}

TEST_F(DrawnLooksTest, ToggleOrbGlowsGreenWhenOnAndRedWhenOff) {
    const QSize size(32, 32);
    const QImage on =
        paint(size, [](QPainter& g) { draw_toggle_orb(g, QRect(0, 0, 32, 32), true); });
    const QImage off =
        paint(size, [](QPainter& g) { draw_toggle_orb(g, QRect(0, 0, 32, 32), false); });
    EXPECT_EQ(at(on, 0, 0), tool_window_colours().window_bg);
    // Only the stronger channel is compared, which leaves the shading of the lens free to change.
    const QRgb lens_on = at(on, 20, 20);
    const QRgb lens_off = at(off, 20, 20);
    EXPECT_GT(qGreen(lens_on), qRed(lens_on));
    EXPECT_GT(qRed(lens_off), qGreen(lens_off));
}

TEST_F(DrawnLooksTest, ListRowShowsItsPillTileAndPlaceholder) {
    const ThemePalette& p = theme_palette();
    const QRgb list_bg = tool_window_colours().list_bg;
    const QRect item(0, 0, 300, kListRowHeight);
    ListRow row;
    row.title = QStringLiteral("ab");
    row.avatar_key = QStringLiteral("@Bob");
    auto draw = [&](const ListRow& r, bool selected, bool hovered) {
        return paint(item.size(),
                     [&](QPainter& g) { draw_list_item(g, item, r, selected, hovered, nullptr); });
    };
    const QImage normal = draw(row, false, false);
    const QImage hover = draw(row, false, true);
    // Selected and hovered together: the result must differ from plain hover, so selection wins.
    const QImage selected = draw(row, true, true);
    const QPoint pill(270, 10);
    EXPECT_EQ(at(normal, pill.x(), pill.y()), list_bg);
    EXPECT_NE(at(hover, pill.x(), pill.y()), list_bg);
    EXPECT_NE(at(selected, pill.x(), pill.y()), at(hover, pill.x(), pill.y()));
    EXPECT_EQ(at(normal, 1, 1), list_bg);
    // The tile: the key's colour left of its initial.
    const int y0 = 4 + (46 - 36) / 2;
    // The row's key is "@Bob" but the colour is that of "bob": the leading @ and the case do not
    // count. The 36 pixel tile is centred in the 46 pixel pill that starts at 4, so y0 is 9 and
    // the sample is (23, 27).
    EXPECT_EQ(at(normal, 16 + 7, y0 + 18),
              initial_tile_colour(QStringLiteral("bob"), p[kAccentColour]));

    ListRow placeholder;
    placeholder.title = QStringLiteral("none");
    placeholder.placeholder = true;
    // The point (34, 43) is low in the tile's area, so list background there means a placeholder
    // gets no tile.
    EXPECT_EQ(at(draw(placeholder, false, false), 16 + 18, y0 + 34), list_bg);
    EXPECT_NE(at(normal, 16 + 18, y0 + 34), list_bg);

    // At 18 pixels wide there is no room for a pill, so even a selected row stays plain
    // background.
    const QImage narrow = paint(QSize(18, kListRowHeight), [&](QPainter& g) {
        draw_list_item(g, QRect(0, 0, 18, kListRowHeight), row, true, false, nullptr);
    });
    for (int x = 0; x < 18; x += 4)
        EXPECT_EQ(at(narrow, x, 27), list_bg) << x;

    ListRow badged = row;
    badged.green_badge = true;
    badged.accent_badge = true;
    // With both badges set the green one is shown, at the tile's lower right corner.
    EXPECT_EQ(at(draw(badged, false, false), 16 + 32, y0 + 32), qRgb(0x2E, 0xCC, 0x82));
}

// A message row wraps its text onto the lines the row has room for; a text
// longer than all of them ends the last in an ellipsis, and nothing is drawn
// past the row's text box.
TEST_F(DrawnLooksTest, AMessageRowWrapsOntoTwoLinesAndShortensOnlyBeyondThem) {
    const QString words =
        QStringLiteral("Could not look up who is present. Try again in a moment.");
    const QString endless = QStringList(10, words).join(QLatin1Char(' '));
    struct Case {
        QString text;
        int lines;  // 0: as many as the row has room for, at least two
        // True when the joined lines must give back the full text, false when they must end in an
        // ellipsis.
        bool whole;
    };
    const Case cases[] = {{QStringLiteral("none"), 1, true}, {words, 2, true}, {endless, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QStringList lines = placeholder_row_lines(c.text, 300);
        if (c.lines > 0)
            ASSERT_EQ(lines.size(), c.lines);
        else
            ASSERT_GE(lines.size(), 2);
        // Joining with one space restores the text because the samples have single spaces and
        // lines break at them.
        const QString shown = lines.join(QLatin1Char(' '));
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
        } else {
            // Asserted first, since chopped(1) below must remove the ellipsis and not a letter;
            // what remains has to be a prefix of the text.
            ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
            EXPECT_TRUE(c.text.startsWith(shown.chopped(1).trimmed()));
        }
    }
    // The lines are drawn one above the other, inside the text box.
    const QRgb list_bg = tool_window_colours().list_bg;
    ListRow row;
    row.title = endless;
    row.placeholder = true;
    const QImage image = paint(QSize(300, kListRowHeight), [&](QPainter& g) {
        draw_list_item(g, QRect(0, 0, 300, kListRowHeight), row, false, false, nullptr);
    });
    // Counts the pixel rows from "from" up to but not including "to" that hold at least one
    // non-background pixel between left and right.
    const auto inked_rows = [&](int from, int to, int left, int right) {
        int inked = 0;
        for (int y = from; y < to; ++y) {
            bool any = false;
            for (int x = left; x < right && !any; ++x)
                any = at(image, x, y) != list_bg;
            inked += any ? 1 : 0;
        }
        return inked;
    };
    // The text box spans rows 4 to 49 and is split at 27 into halves of 23. Ink in more than four
    // rows of each half shows two separate lines, and the three zero counts cover the margins.
    EXPECT_GT(inked_rows(4, 27, 16, 284), 4);
    EXPECT_GT(inked_rows(27, 50, 16, 284), 4);
    EXPECT_EQ(inked_rows(0, kListRowHeight, 284, 300), 0);
    EXPECT_EQ(inked_rows(0, 4, 0, 300), 0);
    EXPECT_EQ(inked_rows(50, kListRowHeight, 0, 300), 0);
}

TEST_F(DrawnLooksTest, ThemeMenuFillsOnlyTheHoveredRow) {
    const QList<ThemeMenuItem> items{{1, QStringLiteral("one"), false},
                                     {2, QStringLiteral("two"), false}};
    const QSize size(200, theme_menu_height(items));
    const QImage image = paint(size, [&](QPainter& g) {
        paint_theme_menu(g, size, items, 1, QFont(QStringLiteral("DejaVu Sans"), 9));
    });
    EXPECT_EQ(at(image, 0, 0), colorref_rgb(0xDCFF50));
    EXPECT_EQ(at(image, 190, 6 + 2), colorref_rgb(0x2A0816));
    // The hovered argument 1 is a zero-based index, not the item id: the fill is on the second
    // row, which starts at 6 + 32 = 38, while the row with id 1 keeps the menu background.
    EXPECT_EQ(at(image, 190, 38 + 2), theme_palette()[12]);
    // The hovered row also carries a strip of its own colour near the left edge.
    EXPECT_EQ(at(image, 5, 38 + 10), colorref_rgb(0xD6EC28));
}

TEST_F(DrawnLooksTest, ProfileMarksShowTheAnswerOnlyForTheShownHandle) {
    profile_viewed_handle() = QStringLiteral("bob");
    // A reference to the shared state that profile_identity_mark reads, so each assignment below
    // changes its next answer. Here 1 is yes, 0 is no and -1 is no answer.
    IdentityMarks& marks = identity_marks();
    marks.profile_identity_key = QStringLiteral("bob");
    marks.marks = {1, 0, -1, 1, 0};
    EXPECT_EQ(profile_identity_mark(0), 1);
    EXPECT_EQ(profile_identity_mark(1), 0);
    marks.profile_identity_key = QStringLiteral("carol");
    EXPECT_EQ(profile_identity_mark(0), -1);
    // The matching key is put back first, so the -1 that follows can only come from the error
    // flag.
    marks.profile_identity_key = QStringLiteral("bob");
    marks.identity_error = true;
    EXPECT_EQ(profile_identity_mark(0), -1);
    // The taller form adds 178 to both the height and the button's top, so the button stays 48
    // above the bottom: 410 - 362 and 588 - 540.
    EXPECT_EQ(profile_client_height(false), 410);
    EXPECT_EQ(profile_client_height(true), 588);
    EXPECT_EQ(profile_close_button_top(false), 362);
    EXPECT_EQ(profile_close_button_top(true), 540);
    const QImage tick = paint(QSize(20, 20), [](QPainter& g) { draw_check_mark(g, 2, 2, 14, 1); });
    const QImage cross = paint(QSize(20, 20), [](QPainter& g) { draw_check_mark(g, 2, 2, 14, 0); });
    EXPECT_GT(qGreen(at(tick, 2, 9)), qRed(at(tick, 2, 9)));
    // The cross is sampled at the centre of its 14 pixel box, 2 + 14 / 2 = 9, where its strokes
    // meet; the tick is sampled at the left edge instead.
    EXPECT_GT(qRed(at(cross, 9, 9)), qGreen(at(cross, 9, 9)));
    profile_viewed_handle().clear();
}

}  // namespace
}  // namespace vn
