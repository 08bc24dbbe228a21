#include "platform/fake/fake_accessibility.h"
#include "services/context/drawn_editor_document.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Element = std::shared_ptr<FakeAccessibilityElement>;

Element line(const QString &name, const QString &text, const QString &classes) {
    Element element = FakeAccessibilityElement::create(name);
    element->set(ax::value, text)
        .set(ax::display, QStringLiteral("block"))
        .set(ax::webClasses, classes);
    return element;
}

// A code editor as a browser shows it: its hidden input box beside the
// lines it draws and the cursor it draws among them (a pixel wide, holding
// a no-break space), the cursor on the first line.
struct DrawnEditor {
    explicit DrawnEditor(const QList<Element> &lines) {
        box->set(ax::value, QString()).set(ax::role, QStringLiteral("entry"));
        cursor->set(ax::value, QStringLiteral("\u00A0"))
            .set(ax::frame, QRectF(40, 20, 1, 18))
            .set(ax::webClasses, QStringLiteral("CodeMirror-cursor"));
        view->set(ax::value, QString());
        for (const Element &each : lines)
            view->appendChild(each);
        view->appendChild(cursor);
        wrapper->set(ax::value, QString());
        wrapper->appendChild(box);
        wrapper->appendChild(view);
    }

    Element wrapper = FakeAccessibilityElement::create(QStringLiteral("wrapper"));
    Element box = FakeAccessibilityElement::create(QStringLiteral("box"));
    Element view = FakeAccessibilityElement::create(QStringLiteral("view"));
    Element cursor = FakeAccessibilityElement::create(QStringLiteral("cursor"));
};

// What the page marks as its placeholder is drawn while the editor is
// empty, and is no text of the user's: not the context, not where a paste
// is looked for.
TEST(DrawnEditorDocumentTest, AHintThePageMarksIsNoTextWhateverItsClass) {
    const QString zeroWidth = QStringLiteral("\u200B");
    struct Case {
        const char *what;
        QList<Element> lines;
        QString text;
    };
    const QList<Case> cases = {
        {"CodeMirror 5's placeholder over an empty line",
         {line(QStringLiteral("hint"), QStringLiteral("写下你的回复"),
               QStringLiteral("CodeMirror-placeholder CodeMirror-line-like")),
          line(QStringLiteral("empty"), zeroWidth, QStringLiteral("CodeMirror-line"))},
         QString()},
        {"a hint of another editor's naming",
         {line(QStringLiteral("hint"), QStringLiteral("Write here"),
               QStringLiteral("ace_placeholder")),
          line(QStringLiteral("text"), QStringLiteral("第一行"), QStringLiteral("ace_line"))},
         QStringLiteral("第一行")},
        {"lines whose classes only mention a placeholder's kin",
         {line(QStringLiteral("first"), QStringLiteral("第一行"),
               QStringLiteral("cm-placeholder-widget CodeMirror-line")),
          line(QStringLiteral("second"), QStringLiteral("第二行"), QStringLiteral("placeholders"))},
         QStringLiteral("第一行第二行")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        DrawnEditor editor(each.lines);
        const std::optional<DrawnEditorDocument> document =
            DrawnEditorDocument::around(*editor.box, DrawnEditorDocument::Lines::kept);
        EXPECT_EQ(document ? document->text() : QString(), each.text);
    }
}

// A page redraws a line while its lines are read (the selection drawn
// over it): a read answers the line from before and its break from after.
// The lines are taken as two reads in a row agree on them, and not at all
// from a page that never holds still.
TEST(DrawnEditorDocumentTest, LinesAreTakenOnlyAsTwoReadsInARowAgreeOnThem) {
    const auto document = [](int unsettledReads) {
        Element first = line(QStringLiteral("first"), QStringLiteral("周一上午十点。"),
                             QStringLiteral("CodeMirror-line"));
        Element second = line(QStringLiteral("second"), QStringLiteral("请把报告"),
                              QStringLiteral("CodeMirror-line"));
        // Read mid-redraw, the first line lacks its last character and the
        // second starts with it.
        auto reads = std::make_shared<int>(0);
        first->onRead([reads, unsettledReads, element = first.get()](const QString &attribute) {
            if (attribute != ax::value)
                return;
            const bool redrawing = (*reads)++ < unsettledReads && *reads % 2 == 1;
            element->set(ax::value, redrawing ? QStringLiteral("周一上午十点")
                                              : QStringLiteral("周一上午十点。"));
        });
        second->onRead([reads, unsettledReads, element = second.get()](const QString &attribute) {
            if (attribute != ax::value)
                return;
            const bool redrawing = *reads <= unsettledReads && *reads % 2 == 1;
            element->set(ax::value,
                         redrawing ? QStringLiteral("。请把报告") : QStringLiteral("请把报告"));
        });
        DrawnEditor editor({first, second});
        const DrawnEditorDocument::KeptLines read =
            DrawnEditorDocument::keptLinesAround(*editor.box);
        EXPECT_EQ(read.unsettled, !read.document) << unsettledReads << " reads mid-redraw";
        return read.document ? std::optional<QString>(read.document->lines(
                                   0, read.document->text().size()))
                             : std::nullopt;
    };
    EXPECT_EQ(document(0), QStringLiteral("周一上午十点。\n请把报告"));
    EXPECT_EQ(document(1), QStringLiteral("周一上午十点。\n请把报告"))
        << "the read mid-redraw was taken";
    EXPECT_EQ(document(100), std::nullopt) << "lines no two reads agreed on were taken";

    // A box with no drawn lines beside it is no page mid-redraw.
    DrawnEditor bare({});
    EXPECT_FALSE(DrawnEditorDocument::keptLinesAround(*bare.box).unsettled);
}

// On a busy machine one read of the lines outlasts the cursor's blink: it
// is drawn for one read and off for the next, over the same lines. Where
// it stood holds for both; never where no read saw it.
TEST(DrawnEditorDocumentTest, TheCursorOfOneReadOfTheSameLinesPlacesTheCaret) {
    struct Case {
        const char *what;
        QList<bool> drawnAtRead;
        std::optional<qsizetype> caret;
        bool mayShowLater;
    };
    const QList<Case> cases = {
        {"drawn at both reads", {true, true}, 4, false},
        {"drawn at the first read, off at the second", {true, false}, 4, false},
        {"off at the first read, drawn at the second", {false, true}, 4, false},
        {"off at both reads", {false, false}, std::nullopt, true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        Element first = line(QStringLiteral("first"), QStringLiteral("请把报告发给张三"),
                             QStringLiteral("CodeMirror-line"));
        first->setTextGeometry(QRectF(0, 20, 10, 18));
        DrawnEditor editor({first});
        auto reads = std::make_shared<int>(0);
        editor.cursor->onRead([reads, drawn = each.drawnAtRead,
                               element = editor.cursor.get()](const QString &attribute) {
            if (attribute != ax::value)
                return;
            const bool shown = drawn.value(std::min<qsizetype>((*reads)++, drawn.size() - 1));
            element->set(ax::value, shown ? QStringLiteral("\u00A0") : QString());
        });
        const DrawnEditorDocument::KeptLines read =
            DrawnEditorDocument::keptLinesAround(*editor.box);
        ASSERT_TRUE(read.document);
        EXPECT_EQ(read.document->caret(), each.caret);
        EXPECT_EQ(read.document->caretMayShowLater(), each.mayShowLater);
    }
}

} // namespace
} // namespace tovalit
