/*
 * Tests how FocusedElementReader finds the element holding the user's caret in a fake
 * accessibility tree and turns it into a FocusedElementContext: text before and after the caret,
 * selected text, role, description and caret rectangle. Each test builds a tree of
 * FakeAccessibilityElement nodes, registers an application's root with FakeAccessibilityClient
 * under a pid, then calls searchRoots, resolvedTextElement, textCandidateScore or
 * captureFocusedElementContext and checks what comes back. Several tests also ask
 * FocusedInputElementSearch about the same tree, so that the element read for context and the
 * element a paste would target are checked together. Read counts and onRead hooks on the fakes
 * prove that elements past a visit or context limit are never touched.
 */
#include "platform/fake/fake_accessibility.h"
#include "services/context/focused_element_reader.h"
#include "services/text_injection/focused_input_element_search.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "tests/support/capture_log.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Element = std::shared_ptr<FakeAccessibilityElement>;
using Reader = FocusedElementReader;

// Builds a leaf carrying a value, a selected range and a role description. The range is {location,
// length}, so {5, 0} is a caret after the fifth character and {6, 5} selects five characters
// starting at index 6.
Element textArea(const QString &identity, const QString &value, AccessibilityRange range,
                 const QString &role = QStringLiteral("text area")) {
    Element element = FakeAccessibilityElement::create(identity);
    element->set(ax::value, value).set(ax::selectedTextRange, range).set(ax::roleDescription, role);
    return element;
}

// An element with only a role description and no value or range. It carries no text of its own;
// tests use it for windows, groups, pages and controls whose children hold the text.
Element container(const QString &identity, const QString &role = QStringLiteral("group")) {
    Element element = FakeAccessibilityElement::create(identity);
    element->set(ax::roleDescription, role);
    return element;
}

// An application whose focused element is `focused`.
void focus(FakeAccessibilityClient &client, qint32 pid, const Element &focused,
           const Element &window = nullptr) {
    // The app element's identity includes the pid so each registered application is a distinct
    // node. focusedWindow is set only when a window is passed, which lets a test pass the same
    // element as both focus and window.
    Element app = FakeAccessibilityElement::create(QStringLiteral("app-%1").arg(pid));
    app->set(ax::focusedUIElement, AccessibilityElementRef(focused));
    if (window)
        app->set(ax::focusedWindow, AccessibilityElementRef(window));
    client.setApplication(pid, app);
}

// WithDiagnosticsLog supplies logLines(), optionally filtered by a category such as capture.ax. A
// fresh client per test starts trusted, since only an explicit setTrusted(false) takes trust away.
class FocusedElementReaderTest : public testing::WithDiagnosticsLog {
protected:
    FakeAccessibilityClient client;
};

TEST_F(FocusedElementReaderTest, CaretInsideATextAreaGivesTheTextAroundIt) {
    Element field = textArea(QStringLiteral("field"), QStringLiteral("hello world"), {5, 0});
    // The same field scores 98 at depth 0 and 94 at depth 2, so depth alone lowers the score here.
    EXPECT_EQ(Reader::textCandidateScore(*field, 0), 98);
    // Geometry raises the score only when the range has width; the selection test below shows the
    // same call lifting 118 to 130.
    field->setTextGeometry(QRectF(100, 200, 8, 16));
    EXPECT_EQ(Reader::textCandidateScore(*field, 0), 98) << "an empty caret has no width";
    EXPECT_EQ(Reader::textCandidateScore(*field, 2), 94);

    focus(client, 7, field);
    // "hello world" split at 5 gives "hello" and " world", and the after side comes back with its
    // leading space trimmed. With no selection, selectedText is empty, and an empty caret yields
    // no caretRect even though geometry is set.
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 7);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("hello"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("world"));
    EXPECT_EQ(context.selectedText, std::nullopt);
    EXPECT_EQ(context.role, QStringLiteral("text area"));
    EXPECT_EQ(context.caretRect, std::nullopt);
    EXPECT_TRUE(logLines().isEmpty());

    // Editors keep marks where a caret may stand (U+FEFF, U+200B) and
    // embed objects (U+FFFC): none of them is the user's text.
    Element marked = textArea(QStringLiteral("marked"),
                              QStringLiteral("\uFEFF会议\u200B记录\uFFFC安排\uFEFF"), {4, 0});
    focus(client, 8, marked);
    const FocusedElementContext around = Reader::captureFocusedElementContext(client, 8);
    EXPECT_EQ(around.surroundingTextBeforeCursor, QStringLiteral("会议"));
    EXPECT_EQ(around.surroundingTextAfterCursor, QStringLiteral("记录安排"));
    // A value that is nothing but a mark strips to empty, and both sides then come back as
    // nullopt, not as empty strings.
    marked->set(ax::value, QStringLiteral("\uFEFF"))
        .set(ax::selectedTextRange, AccessibilityRange{1, 0});
    const FocusedElementContext empty = Reader::captureFocusedElementContext(client, 8);
    EXPECT_EQ(empty.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(empty.surroundingTextAfterCursor, std::nullopt);
}

TEST_F(FocusedElementReaderTest, ATerminalGivesTheCursorsLineUpToTheCursorAlone) {
    // The caret stands at the end of the prompt line, and only newlines follow it. Earlier lines
    // of output are left out of the before side, and the after side may be absent or empty, so the
    // test accepts either.
    const QString before = QStringLiteral("$ ls\nnotes.txt\n$ echo 会议改到");
    Element screen = textArea(QStringLiteral("screen"), before + QStringLiteral("\n\n"),
                              {before.size(), 0}, QStringLiteral("终端"));
    screen->set(ax::role, QStringLiteral("terminal"));
    focus(client, 7, screen);
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 7);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("$ echo 会议改到"));
    EXPECT_TRUE(context.surroundingTextAfterCursor.value_or(QString()).isEmpty());
}

TEST_F(FocusedElementReaderTest, SelectionIsReadFromTheValueWhenTheElementHasNoSelectedText) {
    Element field = textArea(QStringLiteral("field"), QStringLiteral("hello world"), {6, 5});
    // A five-character selection scores 118, twenty more than the empty caret in the test above.
    EXPECT_EQ(Reader::textCandidateScore(*field, 0), 118);
    field->setTextGeometry(QRectF(100, 200, 8, 16));
    EXPECT_EQ(Reader::textCandidateScore(*field, 0), 130);

    focus(client, 7, field);
    // With {6, 5}, the selected text is cut out of the value itself. The before side drops its
    // trailing space, and nothing follows the selection, so the after side is nullopt.
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 7);
    EXPECT_EQ(context.selectedText, QStringLiteral("world"));
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("hello"));
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt);
    // The fake lays characters 8 px wide from x 100, so index 6 starts at 100 + 6 × 8 = 148 and
    // five characters span 40.
    EXPECT_EQ(context.caretRect, QRectF(148, 200, 40, 16));
}

TEST_F(FocusedElementReaderTest, LongTextsAreCutToTheCharactersNearestTheCaret) {
    QString before;
    // 300 letters before the selection, far more than the before side keeps.
    for (int i = 0; i < 300; ++i)
        before += QChar(u'a' + i % 26);
    QString selection;
    // arg(i, 2) pads one-digit numbers, giving lines such as "line  0  of   text\n" with doubled
    // and tripled spaces.
    for (int i = 0; i < 50; ++i)
        selection += QStringLiteral("line %1  of   text\n").arg(i, 2);
    const QString value = before + selection;
    Element field = textArea(QStringLiteral("field"), value, {300, selection.size()});
    focus(client, 7, field);
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 7);
    // Only the 180 characters nearest the caret are kept on the before side.
    EXPECT_EQ(context.surroundingTextBeforeCursor, before.right(180));
    ASSERT_TRUE(context.selectedText);
    EXPECT_EQ(context.selectedText->size(), 260);
    EXPECT_TRUE(
        context.selectedText->startsWith(QStringLiteral("line 0 of text\nline 1 of text\n")));
}

TEST_F(FocusedElementReaderTest, RangesThatSplitACharacterGiveNoTextFromTheValue) {
    // The caret between the two halves of an emoji: the value cannot be
    // cut there, so only the accessibility reads remain.
    Element field = textArea(QStringLiteral("field"), QStringLiteral("a😀b"), {2, 0});
    focus(client, 7, field);
    // In "a😀b", index 0 is a and the emoji takes indices 1 and 2, so a caret at 2 cuts between its
    // surrogate halves and no segments are returned.
    EXPECT_EQ(Reader::surroundingTextSegments(QStringLiteral("a😀b"), AccessibilityRange{2, 0}, 180)
                  .has_value(),
              false);
    // {1, 1} selects only the first half of the emoji, so no selected text is taken from the
    // value.
    EXPECT_EQ(Reader::selectedText(*field, QStringLiteral("a😀b"), AccessibilityRange{1, 1}),
              std::nullopt);
    // {1, 2} covers the whole emoji, so both cuts fall on character boundaries and the text around
    // it is returned.
    const auto around =
        Reader::surroundingTextSegments(QStringLiteral("a😀b"), AccessibilityRange{1, 2}, 180);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->before, QStringLiteral("a"));
    EXPECT_EQ(around->after, QStringLiteral("b"));
}

TEST_F(FocusedElementReaderTest, AWebAreaWithoutAValueKeepsSearchingItsNeighbours) {
    // Readable range, text only through AXStringForRange: 40 + 18 + 10.
    Element web = container(QStringLiteral("web"), QStringLiteral("web area"));
    web->set(ax::selectedTextRange, AccessibilityRange{4, 0});
    // The answer slices a fixed page string by the requested range. std::get throws if the reader
    // passes anything but an AccessibilityRange as the parameter.
    web->answer(ax::stringForRange, [](const AccessibilityValue &parameter) {
        const auto range = std::get<AccessibilityRange>(parameter);
        return std::optional<AccessibilityValue>(
            QStringLiteral("some page text").mid(range.location, range.length));
    });
    EXPECT_EQ(Reader::textCandidateScore(*web, 0), 68);
    Element inner = textArea(QStringLiteral("inner"), QStringLiteral("draft"), {5, 0},
                             QStringLiteral("text field"));
    web->appendChild(inner);
    focus(client, 7, web);
    // Even though the web area scores 68, the search still reaches its child, whose value and
    // caret make it the text element within 160 visits.
    EXPECT_EQ(Reader::resolvedTextElement(Reader::searchRoots(client, 7), 160), inner);

    // Nothing better around: the web area itself, with its text read
    // through the accessibility interface.
    Element lone = container(QStringLiteral("lone"), QStringLiteral("web area"));
    lone->set(ax::selectedTextRange, AccessibilityRange{4, 0});
    lone->answer(ax::stringForRange, [](const AccessibilityValue &parameter) {
        const auto range = std::get<AccessibilityRange>(parameter);
        return std::optional<AccessibilityValue>(
            QStringLiteral("some page text").mid(range.location, range.length));
    });
    focus(client, 8, lone);
    // The lone web area has no value, so "some page text" is read only through stringForRange.
    // Caret 4 splits it into "some" and "page text", with the space trimmed from the after side.
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 8);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("some"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("page text"));
}

TEST_F(FocusedElementReaderTest, SearchTakesTheFirstOfEqualCandidatesAndNothingBelowThirty) {
    // Score 30: a value and nothing else, at depth 0.
    Element valueOnly = FakeAccessibilityElement::create(QStringLiteral("thirty"));
    valueOnly->set(ax::value, QStringLiteral("x"));
    // A score of exactly 30 is accepted, so the threshold is inclusive.
    EXPECT_EQ(Reader::resolvedTextElement({valueOnly}, 160), valueOnly);
    // Score 29: the same one level down from a bare container.
    Element root = container(QStringLiteral("root"));
    Element child = FakeAccessibilityElement::create(QStringLiteral("child"));
    child->set(ax::value, QStringLiteral("x")).set(ax::roleDescription, QStringLiteral("pane"));
    root->appendChild(child);
    Element deeper = FakeAccessibilityElement::create(QStringLiteral("deeper"));
    deeper->set(ax::value, QStringLiteral("y"));
    child->appendChild(deeper);
    // At depth 1, the child with a pane role description scores 28. Nothing in the tree reaches
    // 30, so the search returns no element.
    EXPECT_EQ(Reader::textCandidateScore(*child, 1), 28);
    EXPECT_EQ(Reader::resolvedTextElement({root}, 160), nullptr);

    // Ties below the early accept: the first met breadth-first wins.
    Element parent = container(QStringLiteral("parent"));
    Element first = FakeAccessibilityElement::create(QStringLiteral("first"));
    Element second = FakeAccessibilityElement::create(QStringLiteral("second"));
    first->set(ax::value, QStringLiteral("one")).set(ax::roleDescription, QStringLiteral("text"));
    second->set(ax::value, QStringLiteral("two")).set(ax::roleDescription, QStringLiteral("text"));
    parent->appendChild(first);
    parent->appendChild(second);
    // first and second score alike, and breadth-first order keeps the one met first.
    EXPECT_EQ(Reader::resolvedTextElement({parent}, 160), first);
    // With a visit limit of 0, nothing is scored and nothing is returned.
    EXPECT_EQ(Reader::resolvedTextElement({parent}, 0), nullptr);
}

TEST_F(FocusedElementReaderTest, SearchScoresEachElementOnceAndStopsAtTheVisitLimit) {
    Element window = container(QStringLiteral("window"), QStringLiteral("window"));
    QList<Element> rows;
    for (int i = 0; i < 400; ++i) {
        rows << container(QStringLiteral("row-%1").arg(i));
        window->appendChild(rows.last());
    }
    // The field sits beyond what 160 visits reach.
    Element field = textArea(QStringLiteral("far"), QStringLiteral("text"), {0, 0});
    // The field hangs under the last of the 400 rows, so breadth-first search would reach it only
    // after every row.
    rows.last()->appendChild(field);
    // The window is both the focused element and the focused window.
    focus(client, 7, window, window);
    const QList<AccessibilityElementRef> roots = Reader::searchRoots(client, 7);
    // The window passed as both the focused element and the focused window yields a single root,
    // so it is not scored twice.
    ASSERT_EQ(roots.size(), 1) << "the same element is one root";
    EXPECT_EQ(Reader::resolvedTextElement(roots, 160), nullptr);
    // A read count of zero proves the field was never even looked at, not just rejected.
    EXPECT_EQ(field->readCount(), 0);
    int scored = 0;
    for (const Element &row : rows)
        scored += row->readCount() > 0 ? 1 : 0;
    // The window itself uses one of the 160 visits, which leaves 159 for rows in breadth-first
    // order; each row is read once.
    EXPECT_EQ(scored, 159);
}

TEST_F(FocusedElementReaderTest, AWindowWithoutTextGivesWhatTheFirstRootSaysAndLogsTheGraph) {
    Element window = container(QStringLiteral("window"), QStringLiteral("window"));
    // The description is blank, so the trimmed title "设置" becomes the description, ahead of the
    // placeholder value.
    window->set(ax::description, QStringLiteral("   "))
        .set(ax::title, QStringLiteral(" 设置 "))
        .set(ax::placeholderValue, QStringLiteral("ignored"));
    Element button = container(QStringLiteral("button"), QStringLiteral("button"));
    window->appendChild(button);
    focus(client, 7, window);
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 7);
    EXPECT_EQ(context.role, QStringLiteral("window"));
    EXPECT_EQ(context.description, QStringLiteral("设置")) << "blank descriptions fall through";
    EXPECT_FALSE(context.hasRichLocalTextContext());
    // The capture.ax line is written only when no text is found. It lists each root as r0, r1, …
    // and each child as n0, n1, …, with role, description (<nil> when none), whether a value and a
    // range exist, and the attribute names in alphabetical order.
    EXPECT_EQ(logLines(QStringLiteral("capture.ax")),
              QStringList{QStringLiteral(
                  "no-text-context | pid=7 | roots=r0:root{role=window desc=设置 hasValue=false "
                  "hasRange=false attrs=[AXChildren,AXDescription,AXPlaceholderValue,"
                  "AXRoleDescription,AXTitle]} neighbors{n0:role=button desc=<nil> "
                  "hasValue=false hasRange=false attrs=[AXParent,AXRoleDescription]}")});
}

TEST_F(FocusedElementReaderTest, NoRootsOrNoTrustGiveAnEmptyRead) {
    // pid 9 has no application, and the system-wide element has no focus, so the read is empty. A
    // missing pid is logged as <nil>.
    EXPECT_EQ(Reader::captureFocusedElementContext(client, 9), FocusedElementContext{});
    EXPECT_EQ(Reader::captureFocusedElementContext(client, std::nullopt), FocusedElementContext{});
    EXPECT_EQ(logLines(QStringLiteral("capture.ax")),
              (QStringList{QStringLiteral("focused-element-unavailable | pid=9"),
                           QStringLiteral("focused-element-unavailable | pid=<nil>")}));

    // Without trust the read is empty even though a readable field is focused, and no log line is
    // added: the count stays at the two lines from above.
    client.setTrusted(false);
    focus(client, 7, textArea(QStringLiteral("field"), QStringLiteral("hello"), {5, 0}));
    EXPECT_EQ(Reader::captureFocusedElementContext(client, 7), FocusedElementContext{});
    EXPECT_EQ(logLines(QStringLiteral("capture.ax")).size(), 2) << "no line without trust";
}

TEST_F(FocusedElementReaderTest, SystemWideFocusIsSearchedAfterTheApplication) {
    Element field = textArea(QStringLiteral("field"), QStringLiteral("elsewhere"), {0, 0});
    // pid 12 has no registered application, so only the system-wide focused element is left to
    // read. Its caret at 0 puts the whole value after the cursor.
    client.systemWide()->set(ax::focusedUIElement, AccessibilityElementRef(field));
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 12);
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("elsewhere"));
}

// A browser marks the page's document focused as well as the text area in
// it that has the caret; the text area is the focus.
TEST_F(FocusedElementReaderTest, TheFocusIsTheInnermostFocusedElement) {
    // The app has no focusedUIElement here, so the focus has to be found by walking its tree for
    // elements marked focused.
    Element app = FakeAccessibilityElement::create(QStringLiteral("browser"));
    Element frame = container(QStringLiteral("frame"), QStringLiteral("frame"));
    Element document = container(QStringLiteral("document"), QStringLiteral("document web"));
    document->set(ax::value, QStringLiteral("意见反馈\n请在下面写下您的意见。")).setFocused(true);
    Element form = container(QStringLiteral("form"), QStringLiteral("form"));
    Element entry = textArea(QStringLiteral("entry"), QString(), {0, 0}, QStringLiteral("entry"));
    entry->set(ax::placeholderValue, QStringLiteral("您的意见"))
        .setStates({true, true, true, false, true});
    app->appendChild(frame);
    frame->appendChild(document);
    document->appendChild(container(QStringLiteral("heading"), QStringLiteral("heading")));
    document->appendChild(form);
    form->appendChild(entry);
    client.setApplication(31, app);

    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 31);
    EXPECT_EQ(context.role, QStringLiteral("entry"));
    // The entry's value is empty, so its placeholder becomes the description, and the focused
    // document's text is not used as context.
    EXPECT_EQ(context.description, QStringLiteral("您的意见"));
    EXPECT_EQ(context.surroundingTextBeforeCursor, std::nullopt) << "nothing from the page";
    // The paste target search settles on the same entry as the context reader.
    EXPECT_EQ(FocusedInputElementSearch::focusedElement(client, 31), entry);

    // Qt marks a text field's viewport focused with the field: the field is
    // the focus.
    Element field = textArea(QStringLiteral("field"), QStringLiteral("正文"), {2, 0});
    field->setStates({true, true, true, false, true});
    Element viewport = container(QStringLiteral("viewport"), QStringLiteral("filler"));
    viewport->setFocused(true);
    // The focused viewport is a child of the field, yet the field, not the viewport, comes first
    // among the search roots.
    field->appendChild(viewport);
    Element qtApp = FakeAccessibilityElement::create(QStringLiteral("qt"));
    qtApp->appendChild(field);
    client.setApplication(33, qtApp);
    EXPECT_EQ(Reader::searchRoots(client, 33).value(0), field);
}

// Firefox's empty text area has its caret but no text yet, and the page
// around it has both: the dictation goes into the field, and the page's
// text is no context of it.
TEST_F(FocusedElementReaderTest, AFocusedEmptyFieldIsTakenBeforeItsPageIsScored) {
    // The page has a value and a range of its own and so would score as a text element, but the
    // focused empty entry is taken before the page is scored.
    Element page =
        textArea(QStringLiteral("page"), QStringLiteral("意见反馈\n请在下面写下您的意见。"), {0, 0},
                 QStringLiteral("document web"));
    Element entry = textArea(QStringLiteral("entry"), QString(), {0, 0}, QStringLiteral("entry"));
    entry->set(ax::placeholderValue, QStringLiteral("您的意见"));
    page->appendChild(entry);
    focus(client, 31, entry);

    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 31);
    EXPECT_EQ(context.role, QStringLiteral("entry"));
    EXPECT_EQ(context.description, QStringLiteral("您的意见"));
    // Neither side is filled from the page's value, even though the page has text after its caret.
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt) << "nothing from the page";
}

// Chromium's rich-text editor takes no writes of its value, only keys and
// a paste; empty, or holding one empty paragraph, it reads no text, and
// the page around it reads the editor as one U+FFFC.
TEST_F(FocusedElementReaderTest, AFocusedEditorWhoseValueTakesNoWritesIsTakenBeforeItsPage) {
    Element page =
        textArea(QStringLiteral("page"), QStringLiteral("页面上的文字在这里。\n") + QChar(0xfffc),
                 {11, 0}, QStringLiteral("document web"));
    Element editor =
        textArea(QStringLiteral("editor"), QString(), {0, 0}, QStringLiteral("section"));
    // The editor's value cannot be written, and it is empty. It is still taken as the focus, and
    // the page behind it is not.
    editor->setSettable(ax::value, false);
    page->appendChild(editor);
    focus(client, 32, editor);

    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 32);
    EXPECT_EQ(context.role, QStringLiteral("section"));
    EXPECT_EQ(context.surroundingTextBeforeCursor, std::nullopt) << "the page's text was taken";
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt) << "the page's text was taken";
}

// A page's rich-text editor that cannot be read now (its paragraphs do not
// answer yet) still says where its caret is. It stays the field: the page
// around it, whose text is one U+FFFC per element, is never taken for it,
// neither for the context nor for the paste. Where a page is reached for
// another focus, its U+FFFC reaches no context.
TEST_F(FocusedElementReaderTest, AnUnreadableEditorIsNeverTakenForItsPage) {
    const QString object(1, QChar(0xfffc));
    Element page = textArea(QStringLiteral("page"), object + QStringLiteral("页面下方的说明。"),
                            {0, 0}, QStringLiteral("document web"));
    Element editor = container(QStringLiteral("editor"), QStringLiteral("section"));
    // The editor has a caret attribute but no value and no selected range, so there is no text to
    // read from it.
    editor->set(ax::caret, AccessibilityRange{1, 0});
    page->appendChild(editor);
    focus(client, 33, editor);

    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 33);
    EXPECT_EQ(context.role, QStringLiteral("section"));
    EXPECT_FALSE(context.hasRichLocalTextContext());
    // The paste path raises FocusedInputInsertionError instead of falling back to the page, which
    // would insert into the wrong element.
    EXPECT_THROW(FocusedInputElementSearch::focusedInputContext(client, 33),
                 FocusedInputInsertionError);

    Element button = container(QStringLiteral("button"), QStringLiteral("push button"));
    page->appendChild(button);
    focus(client, 34, button);
    // Here the focus is a button, so the page's text is used. Its leading U+FFFC is dropped, which
    // leaves only the sentence after the caret at 0.
    EXPECT_EQ(Reader::captureFocusedElementContext(client, 34).surroundingTextAfterCursor,
              QStringLiteral("页面下方的说明。"));
}

// Chromium cannot tell some selections beside emoji: its editor says it
// holds one and gives no range. It stays the field, with no text around a
// guessed caret and no selected text, and its page is never taken for it,
// neither for the context nor for the paste.
TEST_F(FocusedElementReaderTest, AnEditorWhoseSelectionCannotBeToldIsStillTheField) {
    const QString object(1, QChar(0xfffc));
    Element page = textArea(QStringLiteral("page"), QStringLiteral("页面上的文字。") + object,
                            {7, 1}, QStringLiteral("document web"));
    Element editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    // In the value, 家人 takes indices 0–1, the joined family emoji 2–12, and 到了 13–14, so caret 15
    // lies on a character boundary. The empty sides therefore come from the untold selection, not
    // from a split character.
    editor->set(ax::value, QStringLiteral("家人👨‍👩‍👧‍👦到了。"))
        .set(ax::caret, AccessibilityRange{15, 0})
        .set(ax::selectionCount, AccessibilityRange{0, 1})
        .set(ax::roleDescription, QStringLiteral("section"))
        .setSettable(ax::value, false);
    page->appendChild(editor);
    focus(client, 35, editor);

    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 35);
    EXPECT_EQ(context.role, QStringLiteral("section"));
    EXPECT_EQ(context.selectedText, std::nullopt);
    EXPECT_EQ(context.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt);
    // As with the unreadable editor, the paste search throws rather than reaching the page.
    EXPECT_THROW(FocusedInputElementSearch::focusedInputContext(client, 35),
                 FocusedInputInsertionError);
}

// GTK 4 says the containers of its windows are not showing, though they
// are visible and hold the focused text view.
TEST_F(FocusedElementReaderTest, TheFocusIsFoundInVisibleContainersThatSayTheyAreNotShowing) {
    Element app = FakeAccessibilityElement::create(QStringLiteral("editor"));
    Element window = container(QStringLiteral("window"), QStringLiteral("window"));
    Element popover = container(QStringLiteral("popover"));
    Element stale = textArea(QStringLiteral("stale"), QStringLiteral("搜索"), {2, 0});
    stale->setFocused(true);
    // All four states of the popover are false, and the stale focused field inside it is passed
    // over.
    popover->setStates({false, false, false, false});
    Element outer = container(QStringLiteral("outer"));
    Element inner = container(QStringLiteral("inner"));
    // outer and inner differ from the popover in one state, and the search goes down through them
    // to the focused view.
    outer->setStates({false, false, true, false});
    inner->setStates({false, false, true, false});
    Element view = textArea(QStringLiteral("view"), QStringLiteral("第一段"), {3, 0},
                            QStringLiteral("text box"));
    view->setFocused(true);
    app->appendChild(window);
    window->appendChild(popover);
    popover->appendChild(stale);
    window->appendChild(outer);
    outer->appendChild(inner);
    inner->appendChild(view);
    client.setApplication(32, app);

    EXPECT_EQ(Reader::searchRoots(client, 32).value(0), view);
}

// KDE's editor marks its text view focused, and with it every button of its
// status bar, which lies nearer the window and is met first: the view is
// the focus, found without scoring the window's elements.
TEST_F(FocusedElementReaderTest, AmongSeveralFocusedElementsTheFieldIsTheFocus) {
    Element app = FakeAccessibilityElement::create(QStringLiteral("editor"));
    Element window = container(QStringLiteral("window"), QStringLiteral("frame"));
    Element central = container(QStringLiteral("central"), QStringLiteral("filler"));
    Element splitter = container(QStringLiteral("splitter"), QStringLiteral("split pane"));
    Element tabs = container(QStringLiteral("tabs"), QStringLiteral("filler"));
    tabs->setFocused(true);
    Element tab = container(QStringLiteral("tab"), QStringLiteral("page tab"));
    tab->setStates({true, false, false, false});
    Element frame = container(QStringLiteral("frame"), QStringLiteral("filler"));
    frame->setFocused(true);
    Element view = textArea(QStringLiteral("view"), QStringLiteral("第一行\n第二行"), {4, 0},
                            QStringLiteral("text"));
    view->setStates({true, true, true, false, true});
    Element statusBar = container(QStringLiteral("status bar"), QStringLiteral("filler"));
    statusBar->setFocused(true);
    Element menuBar = container(QStringLiteral("menu bar"), QStringLiteral("menu bar"));
    app->appendChild(window);
    window->appendChild(central);
    window->appendChild(menuBar);
    central->appendChild(splitter);
    central->appendChild(statusBar);
    // Each status-bar button is marked focused and sits closer to the window than the view, so
    // breadth-first order would meet them first.
    for (const QString &label :
         {QStringLiteral("2:1"), QStringLiteral("INSERT"), QStringLiteral("UTF-8")}) {
        Element button = container(label, QStringLiteral("push button"));
        button->set(ax::title, label).setFocused(true);
        statusBar->appendChild(button);
    }
    splitter->appendChild(tabs);
    tabs->appendChild(tab);
    tabs->appendChild(frame);
    frame->appendChild(view);
    // Thirty menus make the window's tree larger, so the view has to be found through the focus
    // marks rather than by scoring everything.
    for (int item = 0; item < 30; ++item)
        menuBar->appendChild(
            container(QStringLiteral("menu %1").arg(item), QStringLiteral("menu")));
    client.setApplication(41, app);

    EXPECT_EQ(Reader::searchRoots(client, 41).value(0), view);
    EXPECT_EQ(FocusedInputElementSearch::focusedElement(client, 41), view);
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 41);
    // Caret 4 in "第一行\n第二行" falls just after the newline; the newline is dropped from both sides.
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("第一行"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("第二行"));

    // Where no field is focused, the first focused element met is the focus
    // still.
    view->setStates({false, true, true, false, true});
    // Once the view's first state is false, the first status-bar button is the focus, not the
    // focused tabs, frame or status-bar containers above it.
    EXPECT_EQ(Reader::searchRoots(client, 41).value(0)->identity(), QStringLiteral("2:1"));
}

// A word processor's document manages its descendants, shows the
// paragraphs on screen as its children, and marks the one with the caret
// focused: that paragraph is the focus, and the text around the caret runs
// on into its neighbours, as far as the context reaches and no further.
TEST_F(FocusedElementReaderTest, AParagraphOfADocumentGivesItsNeighboursAsContext) {
    Element app = FakeAccessibilityElement::create(QStringLiteral("office"));
    Element window = container(QStringLiteral("window"), QStringLiteral("frame"));
    Element toolbar = container(QStringLiteral("toolbar"), QStringLiteral("tool bar"));
    Element scroll = container(QStringLiteral("scroll"), QStringLiteral("scroll pane"));
    Element document = container(QStringLiteral("document"), QStringLiteral("document text"));
    // The document's states mark it as managing its descendants, as its test name says, so its
    // paragraphs are searched for the one with the caret.
    document->set(ax::role, QStringLiteral("document text"))
        .setStates({false, true, true, true, true});
    app->appendChild(window);
    window->appendChild(toolbar);
    window->appendChild(scroll);
    scroll->appendChild(document);
    QList<Element> paragraphs;
    for (int index = 0; index < 12; ++index) {
        // Each filler paragraph is "第N段" plus 40 characters: 43 characters for one-digit N and 44
        // for 10 and 11.
        Element paragraph = textArea(QStringLiteral("p%1").arg(index),
                                     QStringLiteral("第%1段").arg(index) + QString(40, u'字'),
                                     {0, 0}, QStringLiteral("paragraph"));
        paragraph->set(ax::role, QStringLiteral("paragraph"));
        document->appendChild(paragraph);
        paragraphs.append(paragraph);
    }
    Element caret = paragraphs[6];
    caret->set(ax::value, QStringLiteral("评审改到明天上午"))
        .set(ax::selectedTextRange, AccessibilityRange{4, 0});
    caret->setStates({true, true, true, false, true});
    client.setApplication(51, app);

    EXPECT_EQ(Reader::searchRoots(client, 51).value(0), caret);
    const FocusedElementContext context = Reader::captureFocusedElementContext(client, 51);
    const QString filler(40, u'字');
    // Before the caret: paragraphs 2–5 at 43 each (172), plus four newlines and "评审改到" (4 + 4),
    // make 180. Paragraph 1 would go past that limit.
    EXPECT_EQ(context.surroundingTextBeforeCursor,
              QStringLiteral("第2段") + filler + QStringLiteral("\n第3段") + filler +
                  QStringLiteral("\n第4段") + filler + QStringLiteral("\n第5段") + filler +
                  QStringLiteral("\n评审改到"));
    // After the caret: "明天上午" (4), then "\n第N段…" for 7, 8 and 9 at 44 each (132), and "\n第10段"
    // with 39 filler characters (44), make 180. That last paragraph is cut one character short.
    EXPECT_EQ(context.surroundingTextAfterCursor,
              QStringLiteral("明天上午\n第7段") + filler + QStringLiteral("\n第8段") + filler +
                  QStringLiteral("\n第9段") + filler + QStringLiteral("\n第10段") +
                  QString(39, u'字'));
    // A read count of zero shows that paragraphs beyond the 180-character reach are never read at
    // all.
    EXPECT_EQ(paragraphs[1]->readCount(), 0) << "a paragraph beyond reach was read";
    EXPECT_EQ(paragraphs[11]->readCount(), 0) << "a paragraph beyond reach was read";
    EXPECT_EQ(FocusedInputElementSearch::focusedElement(client, 51), caret);

    // A sheet of a million cells is never entered: the cell being edited is
    // found beside it.
    Element sheet = container(QStringLiteral("sheet"), QStringLiteral("table"));
    sheet->setStates({true, true, true, true, true});
    // Any read of the sheet fails the test, which shows that the 1000 cells are skipped entirely.
    sheet->onRead([](const QString &) { ADD_FAILURE() << "the sheet was scored"; });
    for (int cell = 0; cell < 1000; ++cell)
        sheet->appendChild(container(QStringLiteral("cell %1").arg(cell), QStringLiteral("cell")));
    Element editing = container(QStringLiteral("editing"), QStringLiteral("panel"));
    Element line = textArea(QStringLiteral("line"), QStringLiteral("合计"), {2, 0},
                            QStringLiteral("paragraph"));
    line->set(ax::role, QStringLiteral("paragraph")).setStates({true, true, true, false, true});
    Element calc = FakeAccessibilityElement::create(QStringLiteral("calc"));
    Element sheetWindow = container(QStringLiteral("sheet window"), QStringLiteral("frame"));
    calc->appendChild(sheetWindow);
    sheetWindow->appendChild(sheet);
    sheetWindow->appendChild(editing);
    editing->appendChild(line);
    client.setApplication(52, calc);
    // The edited line is found beside the sheet. Its caret at the end of "合计" leaves nothing after
    // it.
    const FocusedElementContext cell = Reader::captureFocusedElementContext(client, 52);
    EXPECT_EQ(cell.surroundingTextBeforeCursor, QStringLiteral("合计"));
    EXPECT_EQ(cell.surroundingTextAfterCursor, std::nullopt);
}

// The word processor's window holds its menus, tool bars and side panel
// nearer the window than its page, hundreds of controls, and nothing on
// the way down to the paragraph with the caret is marked focused: the
// paragraph is found all the same, before the controls are looked at.
TEST_F(FocusedElementReaderTest, AParagraphIsFoundBelowHundredsOfToolBarControls) {
    const auto withRole = [](Element element, const QString &role) {
        element->set(ax::role, role);
        return element;
    };
    Element app = FakeAccessibilityElement::create(QStringLiteral("office"));
    Element window = withRole(container(QStringLiteral("window")), QStringLiteral("frame"));
    Element pane = withRole(container(QStringLiteral("pane")), QStringLiteral("root pane"));
    Element area = withRole(container(QStringLiteral("area")), QStringLiteral("panel"));
    Element scroll = withRole(container(QStringLiteral("scroll")), QStringLiteral("scroll pane"));
    Element split = withRole(container(QStringLiteral("split")), QStringLiteral("split pane"));
    Element page = withRole(container(QStringLiteral("page")), QStringLiteral("panel"));
    Element document =
        withRole(container(QStringLiteral("document")), QStringLiteral("document text"));
    document->setStates({false, true, true, true, true});
    app->appendChild(window);
    window->appendChild(pane);
    pane->appendChild(withRole(container(QStringLiteral("menus")), QStringLiteral("menu bar")));
    pane->appendChild(area);
    int controls = 0;
    // Six tool bars of 120 push buttons each add 720 controls, far more than the 160 visits
    // resolvedTextElement was given in the tests above.
    for (int bar = 0; bar < 6; ++bar) {
        Element toolBar =
            withRole(container(QStringLiteral("bar %1").arg(bar)), QStringLiteral("tool bar"));
        area->appendChild(toolBar);
        for (int button = 0; button < 120; ++button) {
            Element control = withRole(container(QStringLiteral("control %1").arg(controls++)),
                                       QStringLiteral("push button"));
            toolBar->appendChild(control);
        }
    }
    area->appendChild(scroll);
    scroll->appendChild(split);
    split->appendChild(page);
    page->appendChild(document);
    Element caret;
    for (int index = 0; index < 30; ++index) {
        Element paragraph = withRole(
            textArea(QStringLiteral("p%1").arg(index), QStringLiteral("第%1段").arg(index), {0, 0}),
            QStringLiteral("paragraph"));
        document->appendChild(paragraph);
        // The caret paragraph is the 21st of 30 and is the only one whose states are set below.
        if (index == 20)
            caret = paragraph;
    }
    caret->setStates({true, true, true, false, true});
    client.setApplication(53, app);

    // searchRoots reaches the paragraph without any focus mark on the containers above it, and the
    // paste search agrees.
    EXPECT_EQ(Reader::searchRoots(client, 53).value(0), caret);
    EXPECT_EQ(FocusedInputElementSearch::focusedElement(client, 53), caret);
}

} // namespace
} // namespace tovalit
