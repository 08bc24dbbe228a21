// Web fields whose text after a paste is not simply the dictation at the
// caret, in a freshly opened page of each browser: a code editor whose
// keyboard goes to a hidden text area that the page empties again, moving
// what it was given into lines it draws; and a text area that keeps only
// its first characters. The report says what the page did with the text,
// and the dictation is never lost: the user's clipboard comes back where
// it landed whole, and the whole text stays on the clipboard where it did
// not.

#include "services/context/screen_text_capture.h"
#include "tests/support/browser_page_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/x_clipboard_client.h"

namespace tovalit {
namespace {

using namespace std::chrono_literals;
using testing::Browser;
using testing::runTask;
using testing::waitUntil;
using testing::XClipboardClient;

class WebFieldKeepsOtherTextTest : public testing::BrowserPageFixture {
protected:
    // What the capture at the start of the recording read, as the
    // application hands it to the insertion: a busy browser may not yet
    // tell the field a moment later, and the field the capture read is
    // looked for longer.
    ActiveInteractionContext captured() {
        const FocusedElementContext read = capture();
        ActiveInteractionContext interaction = context();
        NaturalFormattingContext &natural = interaction.naturalFormattingContext;
        natural.selectedText = read.selectedText;
        natural.surroundingTextBeforeCursor = read.surroundingTextBeforeCursor;
        natural.surroundingTextAfterCursor = read.surroundingTextAfterCursor;
        natural.caretRect = ScreenTextCapture::formatGlobalRect(read.caretRect);
        return interaction;
    }

    const QString said = QStringLiteral("今天下午3点开会。");
};

TEST_P(WebFieldKeepsOtherTextTest, APasteAHiddenBoxMovedIntoTheDrawnLinesHasLanded) {
    ASSERT_NO_FATAL_FAILURE(openWatchedPage(benchDocument("hidden-textarea-editor.html"),
                                            "the code editor to be ready"));
    const ActiveInteractionContext interaction = captured();
    // Its box stays at the first line whatever line the cursor is on, and
    // the cursor it draws is nothing the bus shows: nothing tells where the
    // caret is, so nothing is read around it, never the first line.
    EXPECT_EQ(interaction.naturalFormattingContext.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(interaction.naturalFormattingContext.surroundingTextAfterCursor, std::nullopt);
    auto owner = XClipboardClient::copy(QStringLiteral("old"));
    ASSERT_TRUE(owner);

    EXPECT_EQ(runTask(service->insert(said, interaction, {})), InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(logLines(QStringLiteral("insert.result"))
                    .value(0)
                    .startsWith(u"result=pastedFromClipboard"))
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logLines(QStringLiteral("insert.direct")), QStringList());
    EXPECT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("ok=1 new=") + said; },
                          "the page to say the text landed exactly once at its cursor", 5s))
        << "the page's title: " << pageTitle().toStdString();
    EXPECT_TRUE(waitUntil([] { return XClipboardClient::paste() == QStringLiteral("old"); },
                          "the user's clipboard to come back", 5s));
}

TEST_P(WebFieldKeepsOtherTextTest, ABoxThatKeptPartOfThePasteIsNoInsertionAndKeepsTheWholeText) {
    ASSERT_NO_FATAL_FAILURE(
        openWatchedPage(benchDocument("textarea-maxlength.html"), "the text area to be ready"));
    const ActiveInteractionContext interaction = captured();
    auto owner = XClipboardClient::copy(QStringLiteral("old"));
    ASSERT_TRUE(owner);

    EXPECT_EQ(runTask(service->insert(said, interaction, {})),
              InsertionResult::insertedPartlyCopiedToClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logLines(QStringLiteral("insert.direct")), QStringList())
        << "no write of the whole text after the paste";
    EXPECT_TRUE(waitUntil([] { return XClipboardClient::paste().has_value(); },
                          "the clipboard to answer", 5s));
    testing::processEventsFor(500ms);
    EXPECT_EQ(XClipboardClient::paste(), said);
    EXPECT_EQ(pageTitle(), QStringLiteral("kept=今天下午3点"));
}

INSTANTIATE_TEST_SUITE_P(Browsers, WebFieldKeepsOtherTextTest,
                         ::testing::Values(Browser::firefox, Browser::chromium),
                         testing::BrowserPageFixture::browserName);

} // namespace
} // namespace tovalit
