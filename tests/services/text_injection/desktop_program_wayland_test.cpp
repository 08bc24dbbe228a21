// Terminals and KDE's editor native in a Wayland session, as their users
// have them on KDE Plasma and on GNOME (tests/support/wayland_program_fixture.h
// tells how Tovalit's keys and the user's clipboard reach them there).

#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/terminal_process.h"
#include "tests/support/test_session.h"
#include "tests/support/wayland_program_fixture.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::TerminalKind;
using testing::TerminalProcess;
using testing::waitUntil;
using Field = testing::FocusedFieldReader::Field;

const QString usersOwnCopy = QStringLiteral("用户自己的");

using testing::WaylandProgramTest;

// The terminal the desktop's users have: konsole on KDE, a VTE terminal
// (as GNOME Terminal) on GNOME; both native on Wayland.
class WaylandTerminalTest : public WaylandProgramTest {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_ENVIRONMENT(
            !QStandardPaths::findExecutable(testing::terminalProgram(kind)).isEmpty(),
            "the terminal is installed (scripts/install-deps)");
        WaylandProgramTest::SetUp();
    }

    // A bash prompt with a command half typed, on the screen as the
    // accessibility bus shows it.
    std::unique_ptr<TerminalProcess> promptWithHalfACommand() {
        auto terminal = TerminalProcess::start(kind, TerminalProcess::Window::nativeWayland);
        if (!terminal)
            return nullptr;
        const qint32 pid = terminal->processIdentifier();
        if (!waitUntil([&] { return terminal->prompted(); }, "bash's prompt", 30s) ||
            !showsCursorLine(pid, QStringLiteral("$"), "the terminal's screen to have the focus"))
            return nullptr;
        if (!userKeys->type(QStringLiteral("echo abc")) ||
            !showsCursorLine(pid, QStringLiteral("$ echo abc"),
                             "the half-typed command at the cursor"))
            return nullptr;
        return terminal;
    }

    // Whether the terminal's line up to its cursor, read as the
    // dictation's context, comes to be `line` (its blanks at either end
    // aside).
    bool showsCursorLine(qint32 pid, const QString &line, const char *description) {
        std::optional<QString> last;
        const bool seen = waitUntil(
            [&] {
                last = fields.capture(pid).surroundingTextBeforeCursor;
                return last && last->trimmed() == line;
            },
            description, 45s);
        if (!seen)
            ADD_FAILURE() << "the cursor's line: "
                          << last.value_or(QStringLiteral("<nil>")).toStdString();
        return seen;
    }

    // Return runs the line; the shell writes it to its history.
    QString lineRunOnReturn(TerminalProcess &terminal) {
        EXPECT_TRUE(userKeys->press({XK_Return}));
        waitUntil([&] { return !terminal.history().isEmpty(); }, "the line to run", 10s);
        return terminal.history();
    }

    // The one paste went out on the desktop's keyboard with the
    // terminal's own keys: never a bare Ctrl+V.
    void expectTheTerminalsPasteKeysAlone() {
        EXPECT_EQ(keysSent(), QStringList{QStringLiteral(
                                  "sent=true | keys=Ctrl+Shift+V | via=desktop-keyboard")})
            << logLines().join(u'\n').toStdString();
    }

    const TerminalKind kind =
        testing::onDesktop("KDE") ? TerminalKind::konsole : TerminalKind::xfce4Terminal;
};

TEST_F(WaylandTerminalTest, TheDictationLandsOnceAtTheShellsCursorAndTheClipboardComesBack) {
    auto terminal = promptWithHalfACommand();
    ASSERT_TRUE(terminal);
    ASSERT_NO_FATAL_FAILURE(userCopies(usersOwnCopy));

    const QString text = QStringLiteral("明天上午10点评审代码。");
    const InsertionResult result = deliver(text, terminal->context());
    EXPECT_EQ(result, InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString() << "\nthe screen now: "
        << fields.read(terminal->processIdentifier()).value.value_or("<none>").toStdString();
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=terminal-screen")});
    expectTheTerminalsPasteKeysAlone();
    EXPECT_TRUE(clipboardComesToHold(usersOwnCopy, "the user's clipboard to come back"));
    EXPECT_TRUE(terminal->history().isEmpty()) << "nothing ran before Return";
    EXPECT_EQ(lineRunOnReturn(*terminal), QStringLiteral("echo abc") + text + u'\n');
}

TEST_F(WaylandTerminalTest, ADictationOfSeveralLinesRunsNothing) {
    auto terminal = promptWithHalfACommand();
    ASSERT_TRUE(terminal);
    ASSERT_NO_FATAL_FAILURE(userCopies(usersOwnCopy));

    // Whether the shell brackets the paste cannot be seen: the lines come
    // joined, so none runs before Return.
    const QString text = QStringLiteral("第一行\n第二行");
    const InsertionResult result = deliver(text, terminal->context());
    testing::processEventsFor(500ms);
    EXPECT_TRUE(terminal->history().isEmpty()) << terminal->history().toStdString();
    expectTheTerminalsPasteKeysAlone();
    EXPECT_EQ(result, InsertionResult::pastedFromClipboard) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(clipboardComesToHold(usersOwnCopy, "the user's clipboard to come back"));
    EXPECT_EQ(lineRunOnReturn(*terminal), QStringLiteral("echo abc第一行 第二行\n"));
}

// KDE's editor marks its status-bar buttons focused beside its text view.
class WaylandKdeEditorTest : public WaylandProgramTest {
protected:
    void SetUp() override {
        TOVALIT_ONLY_ON_DESKTOP("KDE", "KDE's own editor on KDE's desktop");
        TOVALIT_REQUIRE_ENVIRONMENT(
            !QStandardPaths::findExecutable(QStringLiteral("kwrite")).isEmpty(),
            "kwrite is installed (scripts/install-deps)");
        WaylandProgramTest::SetUp();
    }

    // The dictation goes in as the application sends it; it must land at
    // the caret, checked, with the user's clipboard given back. What the
    // editor shows is then waited for: right after a paste the editor's
    // window has been seen, on a loaded machine, without the keyboard
    // focus on the accessibility bus for a moment.
    void dictate(qint32 pid, const QString &text) {
        ASSERT_NO_FATAL_FAILURE(userCopies(usersOwnCopy));
        const qsizetype earlier = logLines(QStringLiteral("insert.result")).size();
        const InsertionResult result = deliver(text, testing::editorContext(pid));
        EXPECT_EQ(result, InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(logLines(QStringLiteral("insert.result")).mid(earlier),
                  QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
        EXPECT_TRUE(clipboardComesToHold(usersOwnCopy, "the user's clipboard to come back"));
    }

    QString writeFile(const QString &name, const QString &text) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(WaylandKdeEditorTest, TakesDictationAtTheCaretOverASelectionAndWhenEmpty) {
    const QString path =
        writeFile(QStringLiteral("notes.txt"), QStringLiteral("第一行\n会议改到\n最后一行\n"));
    auto editor = testing::DesktopProgram::start(QStringLiteral("kwrite"), {path},
                                                 testing::DesktopProgram::Window::nativeWayland);
    ASSERT_TRUE(editor);
    const qint32 pid = editor->processIdentifier();
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value && field.value->contains("会议改到"); },
        "the editor's text view to have the focus"));
    ASSERT_TRUE(userKeys->press({XK_Control_L, XK_Home}));
    ASSERT_TRUE(userKeys->press({XK_Down}));
    ASSERT_TRUE(userKeys->press({XK_End}));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.selection == AccessibilityRange{8, 0};
        },
        "the caret to stand after the second line"));

    const FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("第一行\n会议改到"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("最后一行"));
    ASSERT_NO_FATAL_FAILURE(dictate(pid, QStringLiteral("明天上午")));
    EXPECT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("第一行\n会议改到明天上午\n最后一行\n");
        },
        "the editor to show the dictation"));

    // The last line selected is replaced.
    ASSERT_TRUE(userKeys->press({XK_Down}));
    ASSERT_TRUE(userKeys->press({XK_Home}));
    ASSERT_TRUE(userKeys->press({XK_Shift_L, XK_End}));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.selection == AccessibilityRange{13, 4};
        },
        "the last line to be selected"));
    EXPECT_EQ(fields.capture(pid).selectedText, QStringLiteral("最后一行"));
    ASSERT_NO_FATAL_FAILURE(dictate(pid, QStringLiteral("散会")));
    EXPECT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("第一行\n会议改到明天上午\n散会\n");
        },
        "the editor to show the dictation"));

    // An empty document.
    ASSERT_TRUE(userKeys->press({XK_Control_L, XK_a}));
    ASSERT_TRUE(userKeys->press({XK_Delete}));
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value == QString(); },
        "the document to be empty"));
    EXPECT_TRUE(fields.capture(pid).emptyField);
    ASSERT_NO_FATAL_FAILURE(dictate(pid, QStringLiteral("你好")));
    EXPECT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value == QStringLiteral("你好"); },
        "the editor to show the dictation"));
}

} // namespace
} // namespace tovalit
