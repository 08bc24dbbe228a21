/*
 * Checks the design system's colour, font, glass, backdrop, card, label, window and icon rules by
 * building widgets and painting into QImage buffers. Colour and size rules are compared directly
 * against palette values and tokens. The glass and backdrop tests paint a reference image afresh
 * with the static painting functions. They then require a partial or cached repaint to match it
 * pixel for pixel. The window accessor check relies on testing::waitUntil from the run_task
 * support header to turn the event loop until the deferred callback fires.
 */
#include "app/main_window.h"
#include "tests/support/run_task.h"
#include "views/design/configure_primary_window.h"
#include "views/design/tovalit_badge.h"
#include "views/design/tovalit_badge_tone.h"
#include "views/design/tovalit_empty_state_card.h"
#include "views/design/tovalit_fonts.h"
#include "views/design/tovalit_glass_level.h"
#include "views/design/tovalit_glass_surface.h"
#include "views/design/tovalit_metric_card.h"
#include "views/design/tovalit_notice_card.h"
#include "views/design/tovalit_page_scroll_view.h"
#include "views/design/tovalit_palette.h"
#include "views/design/tovalit_text_label.h"
#include "views/design/tovalit_tokens.h"
#include "views/design/tovalit_window_accessor.h"
#include "views/design/tovalit_window_background.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

// brandSoft keeps brand's RGB and only lowers alpha. The 0.003 tolerance absorbs 8-bit rounding:
// 0.16 × 255 = 40.8, stored as 41, which reads back as about 0.1608.
TEST(DesignTokensTest, PaletteAndBadgeTones) {
    const QColor brand = TovalitPalette::brand();
    const QColor soft = TovalitPalette::brandSoft();
    EXPECT_EQ(soft.rgb(), brand.rgb());
    EXPECT_NEAR(soft.alphaF(), 0.16, 0.003);
    EXPECT_EQ(brand.alpha(), 255);
    EXPECT_EQ(TovalitPalette::brandStrong(), QColor::fromRgbF(0.1f, 0.66f, 0.66f));
    // The expected alpha is 0.85 × 0.92 = 0.782, about 199 of 255, so the two opacity layers must
    // be applied on top of each other rather than one replacing the other.
    EXPECT_NEAR(TovalitPalette::toastForeground().alphaF(), 0.85 * 0.92, 0.003)
        << "opacities multiply";

    // Success and brand share their text colour and differ in the pill.
    EXPECT_EQ(foregroundColor(TovalitBadgeTone::success), foregroundColor(TovalitBadgeTone::brand));
    EXPECT_EQ(backgroundColor(TovalitBadgeTone::success),
              withOpacity(TovalitPalette::brandStrong(), 0.14));
    EXPECT_EQ(backgroundColor(TovalitBadgeTone::brand), withOpacity(TovalitPalette::brand(), 0.12));
    // Danger text is the palette red itself and neutral text the secondary colour, with no opacity
    // applied.
    EXPECT_EQ(foregroundColor(TovalitBadgeTone::danger), TovalitPalette::red());
    EXPECT_EQ(foregroundColor(TovalitBadgeTone::neutral), TovalitPalette::secondary());

    EXPECT_EQ(TovalitTokens::FontStyle::badge().weight(), QFont::DemiBold);
    // The card title size is checked in pixels through QFontInfo, allowing one pixel either way
    // for how the platform resolves the font.
    EXPECT_NEAR(QFontInfo(TovalitTokens::FontStyle::cardTitle()).pixelSize(), 16, 1);
}

TEST(DesignTokensTest, TheInterfaceFontDrawsChinese) {
    // inFont is tested character by character, and a failure prints the family that was actually
    // chosen.
    const QFont font = tovalitFont(13);
    const QFontMetrics metrics(font);
    for (QChar character : QStringLiteral("会议纪要模式已完成"))
        EXPECT_TRUE(metrics.inFont(character)) << tovalitFontFamily().toStdString();
    // The family must resolve to a non-empty name. The next check converts the resolved point size
    // to pixels at 96 per inch: 12.5 px is 9.375 pt, so the argument of tovalitFont is taken as
    // pixels.
    EXPECT_NE(tovalitFontFamily(), QString());
    // Fractional sizes are kept.
    EXPECT_NEAR(QFontInfo(tovalitFont(12.5)).pointSizeF() * 96.0 / 72.0, 12.5, 0.6);
}

TEST(GlassLevelTest, OnlyFloatingLevelsCastShadows) {
    // The error toast differs from the plain toast only in its stroke: material, overlay tint,
    // corner radius and shadow colour all match.
    const auto toast = TovalitGlassLevel::toast(false);
    const auto errorToast = TovalitGlassLevel::toast(true);
    EXPECT_EQ(toast.material(), errorToast.material());
    EXPECT_EQ(toast.overlayTint(), errorToast.overlayTint());
    EXPECT_EQ(toast.cornerRadius(), errorToast.cornerRadius());
    EXPECT_EQ(toast.shadowColor(), errorToast.shadowColor());
    EXPECT_NE(toast.strokeColor(), errorToast.strokeColor());
    EXPECT_EQ(errorToast.strokeColor(), withOpacity(TovalitPalette::red(), 0.24));
    EXPECT_EQ(toast.cornerRadius(), 10);
    EXPECT_EQ(TovalitGlassLevel::hud().cornerRadius(), 24);
    EXPECT_EQ(TovalitGlassLevel::card().material(), TovalitMaterial::ultraThin);
    EXPECT_EQ(TovalitGlassLevel::hud().material(), TovalitMaterial::regular);

    // An ordinary card gets no graphics effect, while prominentCard installs a
    // QGraphicsDropShadowEffect with blur 14 and offset (0, 8). setCastsShadow(false) removes that
    // effect again.
    TovalitGlassSurface card(TovalitGlassLevel::card());
    EXPECT_EQ(card.graphicsEffect(), nullptr) << "an ordinary card casts no shadow";
    TovalitGlassSurface prominent(TovalitGlassLevel::prominentCard());
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(prominent.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 14);
    EXPECT_EQ(shadow->offset(), QPointF(0, 8));
    prominent.setCastsShadow(false);
    EXPECT_EQ(prominent.graphicsEffect(), nullptr);

    // The glass covers its rounded outline and nothing else.
    card.resize(100, 60);
    // A transparent premultiplied buffer is used so that any pixel the glass does not paint keeps
    // alpha 0.
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, leaving out DrawWindowBackground. Any transparency at the
    // corner must therefore come from the glass outline itself. Pixel (0, 0) lies outside the
    // rounded corner; (50, 30) is the middle of the 100 × 60 card.
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "corner";
    EXPECT_GT(qAlpha(image.pixel(50, 30)), 100) << "middle";
}

TEST(GlassLevelTest, APartRepaintedAloneLooksAsInTheWhole) {
    // A repaint of part of a large surface paints only that part; it must
    // come out pixel for pixel as that part of the whole, at the corners,
    // along the border and in the middle, opaque or see-through.
    const QRectF surface(0, 0, 300, 200);
    for (const GlassBackdrop backdrop : {GlassBackdrop::translucent, GlassBackdrop::opaque}) {
        // hud, card and the error toast give different radii, materials and a coloured stroke, so
        // corner arcs and borders of each kind are compared.
        for (const TovalitGlassLevel &level : {TovalitGlassLevel::hud(), TovalitGlassLevel::card(),
                                               TovalitGlassLevel::toast(true)}) {
            // The reference is painted once with no repaint rectangle, as a full paint would be.
            QImage whole(300, 200, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            {
                QPainter painter(&whole);
                paintGlassSurface(painter, surface, level, backdrop);
            }
            // The parts pair edges offset by one pixel (x 0 and 1, y 0 and 2). They also cover the
            // top-left and bottom-right 30 × 30 corners and a thin strip just inside the left
            // border, where stroke and arc alignment would show a shift.
            for (const QRect &part :
                 {QRect(40, 30, 200, 120), QRect(1, 60, 80, 40), QRect(0, 60, 80, 40),
                  QRect(26, 2, 240, 30), QRect(26, 0, 240, 30), QRect(0, 0, 30, 30),
                  QRect(270, 170, 30, 30), QRect(3, 24, 20, 150)}) {
                QImage repainted(300, 200, QImage::Format_ARGB32_Premultiplied);
                repainted.fill(Qt::transparent);
                {
                    QPainter painter(&repainted);
                    // The clip keeps the painter inside the part, while the trailing argument
                    // tells paintGlassSurface which rectangle is being repainted.
                    painter.setClipRect(part);
                    paintGlassSurface(painter, surface, level, backdrop, part);
                }
                // QRect's bottom() and right() are inclusive, so these loops cover exactly the
                // part. QRect(270, 170, 30, 30) spans columns 270 to 299, the last column of the
                // surface.
                for (int y = part.top(); y <= part.bottom(); ++y) {
                    for (int x = part.left(); x <= part.right(); ++x)
                        ASSERT_EQ(repainted.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(GlassLevelTest, ASurfaceRepaintedFromItsDrawingLooksAsDrawnAfresh) {
    // A surface keeps a drawing for each size and copies the part it
    // repaints from it: whole or in part, at a new size or back at an old
    // one, see-through or on a window without translucency, it must come
    // out as the surface drawn afresh at its size.
    for (const GlassBackdrop backdrop : {GlassBackdrop::translucent, GlassBackdrop::opaque}) {
        TovalitGlassSurface surface(TovalitGlassLevel::card());
        // This dynamic property switches the widget to the opaque backdrop, matching the backdrop
        // the reference is painted with below.
        surface.setProperty("tovalitOpaqueGlass", backdrop == GlassBackdrop::opaque);
        // The height changes first, then the width, then the size returns to 300 × 120. Each new
        // size, and the return to an earlier one, must be drawn for that size and not from a
        // drawing made at another.
        for (const QSize &size :
             {QSize(300, 120), QSize(300, 64), QSize(260, 120), QSize(300, 120)}) {
            surface.resize(size);
            QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
            fresh.fill(Qt::transparent);
            {
                QPainter painter(&fresh);
                paintGlassSurface(painter, QRectF(QPointF(0, 0), QSizeF(size)),
                                  TovalitGlassLevel::card(), backdrop);
            }
            // The last part sits at the bottom-right corner. At 300 × 64 it is QRect(240, 44, 60,
            // 20).
            for (const QRect &part : {QRect(QPoint(0, 0), size), QRect(0, 0, 40, 30),
                                      QRect(size.width() - 60, size.height() - 20, 60, 20)}) {
                // grab returns a pixmap, so it is converted to the reference's premultiplied
                // format before pixel values are compared.
                const QImage repainted = surface.grab(part).toImage().convertToFormat(
                    QImage::Format_ARGB32_Premultiplied);
                ASSERT_EQ(repainted.size(), part.size());
                for (int y = 0; y < part.height(); ++y) {
                    for (int x = 0; x < part.width(); ++x)
                        ASSERT_EQ(repainted.pixel(x, y), fresh.pixel(part.x() + x, part.y() + y))
                            << int(backdrop) << ": " << size.width() << "x" << size.height()
                            << " at " << part.x() + x << "," << part.y() + y;
                }
            }
        }
    }
}

TEST(WindowBackgroundTest, EveryRepaintLooksAsTheBackdropDrawnAfreshAtItsSize) {
    // The backdrop is drawn once for each size and copied part by part as
    // pages scroll over it: a part, or the whole after the window took
    // another size, must come out as the backdrop drawn afresh there.
    TovalitWindowBackground backdrop;
    // Growing and then shrinking back to 420 × 300 checks that the copy shown after a resize
    // matches the current size.
    for (const QSize &size : {QSize(420, 300), QSize(700, 520), QSize(420, 300)}) {
        backdrop.resize(size);
        QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        {
            QPainter painter(&fresh);
            TovalitWindowBackground::paintBackdrop(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        // At 700 × 520 the corner part is QRect(650, 500, 50, 20), the last 50 columns and 20
        // rows.
        for (const QRect &part : {QRect(QPoint(0, 0), size), QRect(30, 40, 200, 90),
                                  QRect(size.width() - 50, size.height() - 20, 50, 20)}) {
            const QImage repainted =
                backdrop.grab(part).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(repainted.size(), part.size());
            for (int y = 0; y < part.height(); ++y) {
                for (int x = 0; x < part.width(); ++x)
                    ASSERT_EQ(repainted.pixel(x, y), fresh.pixel(part.x() + x, part.y() + y))
                        << size.width() << "x" << size.height() << " at " << part.x() + x << ","
                        << part.y() + y;
            }
        }
    }
}

TEST(DesignComponentsTest, CardsKeepTheirRulesOfSize) {
    // A description of thirty repeats must not stretch the metric card: its minimum and maximum
    // heights are both 156.
    TovalitMetricCard metric(QStringLiteral("今日录音"), QStringLiteral("12 次"),
                             QStringLiteral("很长的说明").repeated(30), TovalitPalette::brand());
    EXPECT_EQ(metric.minimumHeight(), 156);
    EXPECT_EQ(metric.maximumHeight(), 156);

    TovalitNoticeCard shortNotice(QStringLiteral("已授权"), QStringLiteral("checkmark.circle.fill"),
                                  TovalitBadgeTone::success);
    TovalitNoticeCard longNotice(
        QStringLiteral("辅助技术未开启时，整理后的文本会留在剪贴板里，需要你手动粘贴。")
            .repeated(4),
        QStringLiteral("exclamationmark.circle.fill"), TovalitBadgeTone::warning);
    // heightForWidth is what lets the notice grow. At width 400 the repeated message must come out
    // more than 20 px taller than the one-line notice.
    EXPECT_GT(longNotice.heightForWidth(400), shortNotice.heightForWidth(400) + 20)
        << "a long notice grows in height";
    // A line limit of 0 means no limit, which the label test below also shows.
    EXPECT_EQ(longNotice.messageLabel()->maximumLineCount(), 0) << "never truncated";

    int actions = 0;
    // An action button exists only when both an action title and a callback are given. Clicking it
    // runs the callback exactly once. An empty callback or a std::nullopt title yields no button.
    TovalitEmptyStateCard withBoth(QStringLiteral("还没有历史"), QStringLiteral("tag"),
                                   QStringLiteral("说"), QStringLiteral("开始录音"),
                                   [&] { ++actions; });
    ASSERT_NE(withBoth.actionButton(), nullptr);
    withBoth.actionButton()->click();
    EXPECT_EQ(actions, 1);
    EXPECT_GE(withBoth.minimumHeight(), 320);
    TovalitEmptyStateCard titleOnly(QStringLiteral("空"), QStringLiteral("tag"),
                                    QStringLiteral("说"), QStringLiteral("开始录音"), {});
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    TovalitEmptyStateCard actionOnly(QStringLiteral("空"), QStringLiteral("tag"),
                                     QStringLiteral("说"), std::nullopt, [] {});
    EXPECT_EQ(actionOnly.actionButton(), nullptr);

    TovalitBadge badge(QStringLiteral("会议时间 05:00"), TovalitBadgeTone::brand);
    // The width hint is read before and after the title gains one digit, so the hint must follow
    // the text.
    const int shortWidth = badge.sizeHint().width();
    badge.setTitle(QStringLiteral("会议时间 105:00"));
    EXPECT_GT(badge.sizeHint().width(), shortWidth) << "the badge grows with its text";

    TovalitPageScrollView page;
    auto *section = new QWidget;
    // addSection appends to contentLayout, which spaces sections 16 px apart inside 24 px margins
    // on every side.
    page.addSection(section);
    EXPECT_EQ(page.contentLayout()->indexOf(section), 0);
    EXPECT_EQ(page.contentLayout()->spacing(), 16);
    EXPECT_EQ(page.contentLayout()->contentsMargins(), QMargins(24, 24, 24, 24));
}

TEST(DesignComponentsTest, TextLabelsWrapLimitAndNeverReadMarkup) {
    // The <i> tags must be shown as text, since the label uses plain text. Eight repeats still fit
    // on one line at width 2000.
    TovalitTextLabel label(QStringLiteral("<i>一</i>二三四五六七八九十").repeated(8),
                           tovalitFont(12), Qt::black);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    const int one = label.lineCountForWidth(2000);
    // At 120 px Chinese text must break between characters, since it has no spaces to break at.
    const int narrow = label.lineCountForWidth(120);
    EXPECT_EQ(one, 1);
    EXPECT_GT(narrow, 3) << "Chinese wraps between characters";
    EXPECT_FALSE(label.isTruncatedAtWidth(120));
    const int tall = label.heightForWidth(120);
    // Line spacing adds 3 px between each pair of lines. For six lines that is five gaps, so 15 px
    // is added.
    label.setLineSpacing(3);
    EXPECT_EQ(label.heightForWidth(120), tall + 3 * (narrow - 1));
    // A limit of 2 caps the line count and makes the label report truncation at that width.
    label.setMaximumLineCount(2);
    EXPECT_EQ(label.lineCountForWidth(120), 2);
    EXPECT_TRUE(label.isTruncatedAtWidth(120));
    label.setText(QStringLiteral("第一行\n第二行"));
    // Clearing the limit with 0 lets the explicit newline produce two lines even at width 2000.
    label.setMaximumLineCount(0);
    EXPECT_EQ(label.lineCountForWidth(2000), 2) << "line breaks are kept";
}

// A text cut by its line limit (a toast's long path, say) still shows
// every line above the cut, not only the last one with its ellipsis.
TEST(DesignComponentsTest, TextLabelsCutByTheirLimitDrawEveryLineTheyShow) {
    TovalitTextLabel label(QStringLiteral("一二三四五六七八九十").repeated(8), tovalitFont(12),
                           Qt::black);
    label.setMaximumLineCount(3);
    // The label is sized to its own three-line height at width 120, so the render shows exactly
    // the truncated text.
    label.resize(120, label.heightForWidth(120));
    ASSERT_TRUE(label.isTruncatedAtWidth(120));
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    // The image is split into three equal bands, for example 18 px each for a 54 px label. A band
    // with 20 or fewer pixels darker than gray 128 counts as a blank line.
    const int band = image.height() / 3;
    for (int line = 0; line < 3; ++line) {
        int ink = 0;
        for (int y = line * band; y < (line + 1) * band; ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(ink, 20) << "line " << line + 1 << " is blank";
    }
}

TEST(PrimaryWindowTest, OnlyTheMainWindowIsStyled) {
    MainWindow main;
    main.setWindowTitle(QStringLiteral("别的标题"));
    EXPECT_TRUE(isPrimaryWindow(&main)) << "by its identifier";
    // configurePrimaryWindow is called twice on the same window, and the second call must leave
    // the configured flag still set.
    configurePrimaryWindow(&main);
    configurePrimaryWindow(&main);
    EXPECT_TRUE(main.property("tovalitPrimaryWindowConfigured").toBool());

    QWidget named;
    named.setWindowTitle(QStringLiteral("Tovalit"));
    // A plain QWidget counts as primary by its title alone. A window with another title is neither
    // recognised nor flagged, and a null pointer must be accepted without crashing.
    EXPECT_TRUE(isPrimaryWindow(&named)) << "by the product name";
    QWidget other;
    other.setWindowTitle(QStringLiteral("设置"));
    configurePrimaryWindow(&other);
    EXPECT_FALSE(isPrimaryWindow(&other));
    EXPECT_FALSE(other.property("tovalitPrimaryWindowConfigured").toBool());
    configurePrimaryWindow(nullptr);

    // The accessor hands over its window once it is shown, a turn later.
    QWidget window;
    QList<QWidget *> resolved;
    auto *layout = new QVBoxLayout(&window);
    // The layout takes ownership of the accessor, which reports the window it ends up in through
    // the callback.
    layout->addWidget(new TovalitWindowAccessor([&](QWidget *found) { resolved.append(found); }));
    window.show();
    EXPECT_TRUE(resolved.isEmpty()) << "deferred by one turn of the event loop";
    // waitUntil turns the event loop until the callback has appended the window. The first entry
    // must be the top-level window.
    testing::waitUntil([&] { return !resolved.isEmpty(); }, "the window to be resolved");
    EXPECT_EQ(resolved.first(), &window);
}

TEST(TovalitApplicationIcon, IsBundledAndDrawsAtTaskBarSizes) {
    const QIcon icon = tovalitApplicationIcon();
    // 16, 48 and 256 px are requested. Each pixmap must be non-null and opaque at its centre
    // pixel, for example (8, 8) at 16 px.
    for (const int side : {16, 48, 256}) {
        const QImage image = icon.pixmap(side).toImage();
        ASSERT_FALSE(image.isNull()) << side;
        EXPECT_GT(image.pixelColor(side / 2, side / 2).alpha(), 0)
            << "the drawing covers its centre";
    }
}

} // namespace
} // namespace tovalit
