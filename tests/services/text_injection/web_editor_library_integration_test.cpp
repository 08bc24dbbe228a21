// The web's own editor libraries, installed from npm at the versions
// tests/web-editors pins, each in a reply form of a page opened from a file,
// in Firefox and Chromium (X11 windows). The first dictation into the freshly
// opened page goes in at a caret mid-line, then a second over a selection; or
// into the empty editor showing its placeholder. Each page judges a landing
// by its editor's own model (tests/web-editors/pages/editor-page.js): the
// text exactly once where the caret or the selection was, nothing else
// changed. The insertion says it pasted, writes no whole value, and gives
// the user's clipboard back; the context read first is the editor's text
// around the caret, or nothing, never something else. An editor that draws
// its text itself, its keyboard going to a hidden text area, is read in
// what it draws: the text around its drawn cursor, and the paste checked
// there.

#include "tests/support/browser_page_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_session.h"
#include "tests/support/web_editor_pages.h"
#include "tests/support/x_clipboard_client.h"
#include "tests/support/xdotool.h"

#include <QDir>

namespace tovalit {
namespace {

using namespace std::chrono_literals;
using testing::Browser;
using testing::EditorPage;
using testing::waitUntil;
using Start = testing::EditorStart;

using EditorCase = std::tuple<Browser, EditorPage, Start>;

class WebEditorLibraryTest : public testing::BrowserPageTest,
                             public ::testing::WithParamInterface<EditorCase> {
public:
    static std::string caseName(const ::testing::TestParamInfo<EditorCase> &info) {
        const auto &[browser, page, start] = info.param;
        return browserName(browser) + "_" + page.name +
               (start == Start::caretMidLine ? "_CaretThenSelection" : "_Empty");
    }

protected:
    void SetUp() override {
        browser = std::get<Browser>(GetParam());
        ASSERT_NO_FATAL_FAILURE(BrowserPageTest::SetUp());
        TOVALIT_REQUIRE_ENVIRONMENT(QDir(testing::editorLibraries()).exists(),
                                    "the web editors are installed by scripts/install-deps");
    }

    void openEditor() {
        openWatchedPage(
            testing::editorPagePath(std::get<EditorPage>(GetParam()), std::get<Start>(GetParam())),
            "the editor to hold the caret the page placed");
    }

    bool hiddenTextArea() const { return std::get<EditorPage>(GetParam()).hiddenTextArea; }

    void expectContextAround(const QString &before, const QString &after,
                             const std::optional<QString> &selected = std::nullopt) {
        const FocusedElementContext captured = capture();
        testing::expectContextAround(captured, before, after, selected);
        // The hidden text area holds nothing: the text around the caret is
        // what the editor draws around its cursor, each line on its own.
        if (hiddenTextArea()) {
            const auto drawn = [](const QString &text) {
                return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            };
            EXPECT_EQ(captured.surroundingTextBeforeCursor, drawn(before))
                << "before the caret: "
                << captured.surroundingTextBeforeCursor.value_or("<nil>").toStdString() << "\n"
                << logLines().join(u'\n').toStdString();
            EXPECT_EQ(captured.surroundingTextAfterCursor, drawn(after))
                << "after the caret: "
                << captured.surroundingTextAfterCursor.value_or("<nil>").toStdString();
        }
    }

    // Dictates `said` over a clipboard the user filled: pasted and reported
    // so, no whole value written, the page's model holding it exactly once
    // where the caret was, and the user's clipboard back.
    void expectLanded(const QString &said) {
        const qsizetype earlier = logLines(QStringLiteral("insert.result")).size();
        auto owner = testing::XClipboardClient::copy(QStringLiteral("old"));
        ASSERT_TRUE(owner);
        EXPECT_EQ(testing::runTask(service->insert(said, context(), {})),
                  InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        const QStringList results = logLines(QStringLiteral("insert.result")).mid(earlier);
        // Checked in what the editor draws, around its cursor, as in a field;
        // or, where a browser too busy to answer in time left the capture
        // without the field, in the editor's document.
        const QStringList landings =
            hiddenTextArea()
                ? QStringList{QStringLiteral("result=pastedFromClipboard | path=verified"),
                              QStringLiteral("result=pastedFromClipboard | path=editor-document")}
                : testing::editorLandingResults();
        EXPECT_TRUE(results.size() == 1 && landings.contains(results.first()))
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(logLines(QStringLiteral("insert.direct")), QStringList());
        EXPECT_TRUE(waitUntil([&] { return pageTitle() == testing::landedTitle(said); },
                              "the editor's model to hold the text exactly once", 5s))
            << "the page's title: " << pageTitle().toStdString();
        EXPECT_TRUE(
            waitUntil([] { return testing::XClipboardClient::paste() == QStringLiteral("old"); },
                      "the user's clipboard to come back", 5s));
    }
};

TEST_P(WebEditorLibraryTest, DictationLandsOnceWhereTheCaretWas) {
    ASSERT_NO_FATAL_FAILURE(openEditor());

    if (std::get<Start>(GetParam()) == Start::emptyEditor) {
        // The placeholder is drawn, not written: there is nothing around.
        expectContextAround(QString(), QString());
        expectLanded(QStringLiteral("【口述】"));
        return;
    }

    expectContextAround(testing::editorTextBeforeCaret(), testing::editorTextAfterCaret());
    ASSERT_NO_FATAL_FAILURE(expectLanded(QStringLiteral("【口述】")));

    // The user selects a name, and says another in its place.
    testing::xdotool({QStringLiteral("key"), QStringLiteral("F8")});
    ASSERT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("selected"); },
                          "the page to select the name", 10s))
        << "the page's title: " << pageTitle().toStdString();
    expectContextAround(QStringLiteral("会议记录：周一上午十点。\n请把报告【口述】发给"),
                        QStringLiteral("和李四。\n谢谢大家。"), QStringLiteral("张三"));
    expectLanded(QStringLiteral("王五"));
}

INSTANTIATE_TEST_SUITE_P(Editors, WebEditorLibraryTest,
                         ::testing::Combine(::testing::Values(Browser::firefox, Browser::chromium),
                                            ::testing::ValuesIn(testing::webEditorPages()),
                                            ::testing::Values(Start::caretMidLine,
                                                              Start::emptyEditor)),
                         WebEditorLibraryTest::caseName);

// The plain text area in the same reply form, the field the editors are
// measured against, in Firefox: an empty one is read as empty (not as the
// object character Firefox may give for nothing), and the paste into it is
// a whole one.
INSTANTIATE_TEST_SUITE_P(PlainField, WebEditorLibraryTest,
                         ::testing::Combine(::testing::Values(Browser::firefox),
                                            ::testing::Values(testing::textAreaPage()),
                                            ::testing::Values(Start::caretMidLine,
                                                              Start::emptyEditor)),
                         WebEditorLibraryTest::caseName);

} // namespace
} // namespace tovalit
