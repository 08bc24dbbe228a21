/*
 * Checks the shared design widgets on their own. Every bundled symbol drawing must render visible
 * ink. The selectable text must keep what it shows, selects and measures consistent under a line
 * limit, and texts showing the same string must share cached layouts. Mouse and keyboard selection
 * and copying must work, and the segmented control, sheet and search field must notify and close
 * as their owners expect. The layout-sharing test reads the process-wide counters kept by
 * TovalitTextLayouts, so it uses a string no other test lays out.
 */
#include "tests/support/run_task.h"
#include "views/design/tovalit_fonts.h"
#include "views/design/tovalit_search_field.h"
#include "views/design/tovalit_segmented_control.h"
#include "views/design/tovalit_selectable_text.h"
#include "views/design/tovalit_sheet.h"
#include "views/design/tovalit_symbol.h"
#include "views/design/tovalit_text_layouts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

// Lists the resource directory instead of a fixed set of names, so any drawing added to the
// resources is checked too. The lower bound of 30 keeps an empty or unloaded directory from
// passing with nothing checked.
TEST(SymbolDrawingsTest, EveryBundledDrawingLoadsAndDrawsSomething) {
    const QStringList drawings = QDir(QStringLiteral(":/symbols")).entryList(QDir::Files);
    ASSERT_GE(drawings.size(), 30);
    for (const QString &file : drawings) {
        QSvgRenderer renderer(QStringLiteral(":/symbols/") + file);
        EXPECT_TRUE(renderer.isValid()) << file.toStdString();
        // chopped(4) drops the last four characters, the extension, so a file named x.svg is asked
        // for as x. A 24-pixel symbol at scale 1.0 gives 576 pixels to count.
        const QImage image = TovalitSymbol::pixmap(file.chopped(4), 24, Qt::black, 1.0).toImage();
        int covered = 0;
        // Counts pixels more than half opaque; a drawing that loads but paints almost nothing
        // stays at or under 20 and fails.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(covered, 20) << file.toStdString() << " draws nothing";
    }
}

TEST(SelectableTextTest, TheLineLimitCutsWhatIsShownAndSelected) {
    // The first paragraph is short and the second wraps many times at 120 pixels, so a two-line
    // limit cuts inside the second paragraph.
    TovalitSelectableText text(QStringLiteral("第一行\n") +
                                   QStringLiteral("很长的内容").repeated(20),
                               tovalitFont(13), Qt::black);
    text.setMaximumLineCount(2);
    // Sized to its own height for that width, so what is laid out on screen matches what is
    // measured below.
    text.resize(120, text.heightForWidth(120));
    EXPECT_EQ(text.lineCountForWidth(120), 2);
    const QString shown = text.shownText(120);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("第一行\n很长"))) << shown.toStdString();
    // U+2026, the ellipsis, marks where the text was cut.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    text.selectAll();
    EXPECT_EQ(text.selectedText(), shown) << "only what is seen can be selected";

    // Zero lifts the limit: the whole text comes back, wrapping to more than five lines at 120
    // pixels.
    text.setMaximumLineCount(0);
    EXPECT_GT(text.lineCountForWidth(120), 5);
    EXPECT_EQ(text.shownText(120), text.text());
}

// The size hint comes from one shaping of the text, unwrapped: it must be
// what laying the text out at that width gives, line limit or not.
TEST(SelectableTextTest, TheSizeHintIsTheWidestParagraphAtTheHeightItTakesThere) {
    // Each case pairs a line limit, 0 for none, with the lines the text must take at its hinted
    // width. The empty text still takes one line, and six one-character paragraphs under a limit
    // of four take four.
    const struct {
        const char *what;
        QString text;
        int limit;
        int lines;
    } cases[] = {
        {"one line", QStringLiteral("明天上午十点开会。"), 0, 1},
        {"paragraphs", QStringLiteral("第一行\nA longer second line, in English\n第三行"), 4, 3},
        {"more paragraphs than the limit", QStringLiteral("一\n二\n三\n四\n五\n六"), 4, 4},
        {"empty", QString(), 0, 1},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        TovalitSelectableText text(each.text, tovalitFont(13), Qt::black);
        text.setLineSpacing(2);
        text.setMaximumLineCount(each.limit);
        const QSize hint = text.sizeHint();
        // A second widget, never asked for its hint, so its height is measured afresh rather than
        // read back from the first.
        TovalitSelectableText laidOut(each.text, tovalitFont(13), Qt::black);
        laidOut.setLineSpacing(2);
        laidOut.setMaximumLineCount(each.limit);
        EXPECT_EQ(hint.height(), laidOut.heightForWidth(hint.width()));
        EXPECT_EQ(laidOut.lineCountForWidth(hint.width()), each.lines);
        EXPECT_EQ(text.sizeHint(), hint) << "asked again";
    }
}

// Texts that show the same text in the same font share its layouts: a
// list sizes its rows on one hidden text, and the text that then shows a
// row lays out, measures and draws nothing again. A change of what is
// shown is laid out anew.
TEST(SelectableTextTest, TextsShowingTheSameAreLaidOutOnce) {
    // A text no other test lays out.
    const QString said = QStringLiteral("只排版一次的文本，") + QUuid::createUuid().toString();
    // Captures the counters when made and returns how many wrapped and unwrapped layouts were made
    // since, as a (wrapped, unwrapped) pair.
    const auto madeSince = [before = TovalitTextLayouts::made()] {
        const TovalitTextLayouts::Made now = TovalitTextLayouts::made();
        return std::pair(now.wrapped - before.wrapped, now.unwrapped - before.unwrapped);
    };
    const auto textShowing = [&](const QString &text) {
        auto made = std::make_unique<TovalitSelectableText>(text, tovalitFont(13), Qt::black);
        made->setLineSpacing(2);
        made->setMaximumLineCount(2);
        return made;
    };
    // An empty text used only for measuring: heightForText lays out the string under a two-line
    // limit at width 120 without showing it.
    const auto sizing = textShowing(QString());
    const int height = sizing->heightForText(said, 2, 120);
    const auto shown = textShowing(said);
    // The text that shows the string reuses that layout, so one wrapped layout is counted in all
    // and no unwrapped one.
    EXPECT_EQ(shown->heightForWidth(120), height);
    EXPECT_EQ(madeSince(), std::pair(quint64(1), quint64(0)));

    // The size hint needs the unwrapped shaping. A second text showing the same string gets the
    // same hint without a new one, leaving both counts at one.
    const QSize hint = shown->sizeHint();
    EXPECT_EQ(textShowing(said)->sizeHint(), hint);
    EXPECT_EQ(madeSince(), std::pair(quint64(1), quint64(1)));

    // Painting through grab() and selecting must reuse the layouts already measured.
    shown->resize(120, height);
    shown->grab();
    shown->selectAll();
    EXPECT_EQ(shown->selectedText(), shown->shownText(120));
    EXPECT_EQ(madeSince(), std::pair(quint64(1), quint64(1))) << "drawn and selected as measured";

    // Lifting the limit and then changing the text each need a new wrapped layout, taking the
    // wrapped count from one to three.
    shown->setMaximumLineCount(0);
    EXPECT_GE(shown->heightForWidth(120), height);
    shown->setText(said + QStringLiteral("。"));
    shown->heightForWidth(120);
    EXPECT_EQ(madeSince(), std::pair(quint64(3), quint64(1))) << "another limit, another text";
}

TEST(SelectableTextTest, DraggingSelectsAndTheKeyboardCopies) {
    // Mixed scripts, so a later double click has a Latin word bounded by spaces to pick out.
    TovalitSelectableText text(QStringLiteral("部署到 Kovarindel 集群"), tovalitFont(13),
                               Qt::black);
    text.resize(text.sizeHint());
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));

    const int middle = text.height() / 2;
    QTest::mousePress(&text, Qt::LeftButton, {}, QPoint(1, middle));
    QTest::mouseMove(&text, QPoint(text.width() - 1, middle));
    // A move with the left button held is sent explicitly, so the widget sees a drag whatever
    // buttons QTest::mouseMove reports.
    QMouseEvent drag(QEvent::MouseMove, QPointF(text.width() - 1, middle),
                     text.mapToGlobal(QPointF(text.width() - 1, middle)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&text, &drag);
    QTest::mouseRelease(&text, Qt::LeftButton, {}, QPoint(text.width() - 1, middle));
    EXPECT_EQ(text.selectedText(), text.text());

    // Cleared first, so the check below cannot pass on a string left on the clipboard.
    QApplication::clipboard()->clear();
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text.text());

    // A double click takes the word under the pointer.
    const QFontMetrics metrics(text.font());
    // The advance of the text up to a few letters into the Latin word puts the click inside that
    // word.
    const int insideWord = metrics.horizontalAdvance(QStringLiteral("部署到 Kovar"));
    QTest::mouseDClick(&text, Qt::LeftButton, {}, QPoint(insideWord, middle));
    EXPECT_EQ(text.selectedText(), QStringLiteral("Kovarindel"));
}

TEST(PageControlsTest, SegmentsSheetsAndSearchFields) {
    TovalitSegmentedControl picker(
        {QStringLiteral("全部"), QStringLiteral("内置"), QStringLiteral("我的")});
    QSignalSpy chosen(&picker, &TovalitSegmentedControl::currentIndexChanged);
    EXPECT_EQ(picker.currentIndex(), 0);
    // A change made in code moves the index without emitting, so the spy stays at zero.
    picker.setCurrentIndex(1);
    EXPECT_EQ(chosen.count(), 0) << "only the user's choice notifies";
    // A click on the third segment is a user's choice: the index follows, and one signal carries
    // the new index 2.
    picker.segment(2)->click();
    EXPECT_EQ(picker.currentIndex(), 2);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 2);

    // A sheet asks its owner instead of closing itself.
    QWidget window;
    auto *sheet = new TovalitSheet(QSize(300, 200), &window);
    QSignalSpy cancels(sheet, &TovalitSheet::cancelRequested);
    window.show();
    // Escape and close() each emit cancelRequested and leave the sheet open; only done() hides it.
    sheet->open();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
    EXPECT_EQ(cancels.count(), 2);
    EXPECT_TRUE(sheet->isVisible());
    sheet->done(0);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet keeps the size it was made with.
    EXPECT_EQ(sheet->size(), QSize(300, 200));

    TovalitSearchField field(QStringLiteral("搜索转写内容"));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("搜索转写内容"));
    EXPECT_TRUE(field.isClearButtonEnabled());
}

} // namespace
} // namespace tovalit
