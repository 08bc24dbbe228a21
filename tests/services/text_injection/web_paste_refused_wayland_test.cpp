// A page that drops every paste into its text area (a form that will not
// be pasted into), in Firefox native on a Wayland desktop, while something
// reads the clipboard on and on, as a manager does. The keys go out on the
// keyboard the desktop lends, where a read after them cannot be told from
// the browser's, and the field stays as it was. The paste did not land: it
// is reported not inserted and the dictation stays on the clipboard, where
// such a read once counted as the take, and the user's clipboard came back
// with the dictation nowhere but in the history.

#include "tests/support/clipboard_manager_process.h"
#include "tests/support/firefox_page.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/spoken_audio.h"
#include "tests/support/test_session.h"
#include "tests/support/wayland_program_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using Field = testing::FocusedFieldReader::Field;

class WaylandRefusedPasteTest : public testing::WaylandProgramTest {
protected:
    void SetUp() override {
        TOVALIT_ONLY_ON_DESKTOP("GNOME", "its windows paste the X server's clipboard, where a "
                                         "read after the keys is any reader's");
        TOVALIT_REQUIRE_ENVIRONMENT(testing::hasTool(testing::FirefoxPage::program()),
                                    "the browser is needed");
        WaylandProgramTest::SetUp();
    }

    // Firefox shows the page native on Wayland, its text area holding
    // `text` with the focus and the caret at its end.
    void openPage(const QString &text) {
        const QString path = folder.filePath(QStringLiteral("form.html"));
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>表单</title></head>"
                   "<body><textarea id=\"message\" rows=\"6\" cols=\"40\" "
                   "onpaste=\"event.preventDefault()\">" +
                   text.toUtf8() +
                   "</textarea><script>onload = () => { const m = "
                   "document.getElementById('message'); m.focus(); "
                   "m.setSelectionRange(m.value.length, m.value.length); };</script>"
                   "</body></html>");
        page.close();
        QString failure;
        firefox =
            testing::FirefoxPage::open(testing::FirefoxPage::Backend::wayland, path, &failure);
        ASSERT_TRUE(firefox) << failure.toStdString();
        pid = firefox->processIdentifier();
        ASSERT_TRUE(fields.waitFor(
            pid,
            [&](const Field &field) {
                return field.value == text && field.selection == AccessibilityRange{text.size(), 0};
            },
            "the text area to have the focus, its caret at the end"))
            << firefox->output().toStdString();
    }

    QTemporaryDir folder;
    std::unique_ptr<testing::FirefoxPage> firefox;
    qint32 pid = 0;
};

TEST_F(WaylandRefusedPasteTest, APasteThePageDropsIsReportedNotInsertedAndStaysOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral("会议改到")));
    // Something that reads the clipboard again and again, as a manager
    // does: a read after the keys, whoever made it, is there to be taken
    // for the browser's.
    const QTemporaryDir readerHome;
    auto reader = testing::startClipboardReader(testing::ClipboardReader::xclipLoop(), readerHome);
    ASSERT_TRUE(reader);
    ASSERT_NO_FATAL_FAILURE(userCopies(QStringLiteral("用户自己的")));
    const QString said = QStringLiteral("明天上午十点");
    EXPECT_EQ(deliver(said, testing::editorContext(pid)),
              InsertionResult::insertFailedCopiedToClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("会议改到"));
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{
                  QStringLiteral("result=insertFailedCopiedToClipboard | reason=field-unchanged")});
    // Longer than the whole wait after the keys, after which the user's
    // clipboard used to come back.
    testing::processEventsFor(6s);
    EXPECT_EQ(sessionClipboard(), said) << logLines().join(u'\n').toStdString();
}

} // namespace
} // namespace tovalit
