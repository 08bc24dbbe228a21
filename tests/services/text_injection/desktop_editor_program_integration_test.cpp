#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_accessibility_client.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/desktop_entry_index.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xcb_connection.h"
#include "platform/linux/xtest_key_sender.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "tests/support/capture_log.h"
#include "tests/support/desktop_program.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/test_editor_process.h"
#include "tests/support/test_session.h"
#include "tests/support/x_clipboard_client.h"
#include "tests/support/xdotool.h"

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <gtest/gtest.h>
#include <iostream>

namespace tovalit {
namespace {

using testing::DesktopProgram;
using testing::runTask;
using testing::waitUntil;
using testing::XClipboardClient;
using Service = FocusedInputInsertionService;

// The program in front as the X server and its desktop entry name it, as a
// dictation's context does.
std::optional<ActiveInteractionContext> frontContext() {
    X11WindowSystem windows(XcbConnection::open(), std::make_shared<DesktopEntryIndex>());
    const std::optional<RunningApplication> front = windows.frontmostApplication();
    if (!front)
        return std::nullopt;
    ActiveInteractionContext context;
    context.processIdentifier = front->processIdentifier;
    context.appName = front->localizedName.value_or(QString());
    context.bundleID = front->bundleIdentifier.value_or(QString());
    return context;
}

class DesktopEditorProgramTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing::setDesktopAccessibilityEnabled(true));
        ASSERT_TRUE(folder.isValid());
        service = std::make_unique<Service>(client, pasteboard, XTestKeySender::open());
    }

    void TearDown() override { service.reset(); }

    std::unique_ptr<DesktopProgram> startProgram(const QString &program,
                                                 const QStringList &arguments) {
        auto started = DesktopProgram::start(program, arguments);
        if (!started && !testing::inTestSession())
            return nullptr;
        EXPECT_TRUE(started) << program.toStdString() << " is not installed";
        return started;
    }

    using Field = testing::FocusedFieldReader::Field;

    // The dictation goes in as the application sends it; it must land at
    // the caret, checked, with the user's clipboard given back.
    void dictate(qint32 pid, const QString &text) {
        auto owner = XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        QElapsedTimer timer;
        timer.start();
        const InsertionResult result =
            runTask(service->insert(text, testing::editorContext(pid), {}));
        std::cout << "[ timing ] insert to verified paste: " << timer.elapsed() << " ms\n";
        EXPECT_EQ(result, InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        const QStringList results = logLines(QStringLiteral("insert.result"));
        EXPECT_EQ(results.value(results.size() - 1),
                  QStringLiteral("result=pastedFromClipboard | path=verified"));
        EXPECT_TRUE(
            waitUntil([] { return XClipboardClient::paste() == QStringLiteral("用户自己的"); },
                      "the user's clipboard to come back"));
    }

    void keys(const QString &sequence) {
        testing::xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
            sequence.split(u' '));
    }

    QString writeFile(const QString &name, const QString &text) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return path;
    }

    QTemporaryDir folder;
    std::shared_ptr<AccessibilityThread> thread = std::make_shared<AccessibilityThread>();
    std::shared_ptr<AtspiAccessibilityClient> client =
        std::make_shared<AtspiAccessibilityClient>(thread);
    testing::FocusedFieldReader fields{client};
    std::shared_ptr<QtClipboardPasteboard> pasteboard = std::make_shared<QtClipboardPasteboard>();
    std::unique_ptr<Service> service;
};

// KDE's editor marks its status-bar buttons focused beside its text view.
TEST_F(DesktopEditorProgramTest, KdeEditorTakesDictationAtTheCaretOverASelectionAndWhenEmpty) {
    const QString path =
        writeFile(QStringLiteral("notes.txt"), QStringLiteral("第一行\n会议改到\n最后一行\n"));
    auto editor = startProgram(QStringLiteral("kwrite"), {path});
    if (!editor)
        GTEST_SKIP() << "kwrite is not installed";
    const qint32 pid = editor->processIdentifier();
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value && field.value->contains("会议改到"); },
        "the editor's text view to have the focus"));
    keys(QStringLiteral("ctrl+Home Down End"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.selection == AccessibilityRange{8, 0};
        },
        "the caret to stand after the second line"));

    const FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("第一行\n会议改到"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("最后一行"));
    dictate(pid, QStringLiteral("明天上午"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("第一行\n会议改到明天上午\n最后一行\n"));

    // The last line selected is replaced.
    keys(QStringLiteral("Down Home shift+End"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.selection == AccessibilityRange{13, 4};
        },
        "the last line to be selected"));
    EXPECT_EQ(fields.capture(pid).selectedText, QStringLiteral("最后一行"));
    dictate(pid, QStringLiteral("散会"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("第一行\n会议改到明天上午\n散会\n"));

    // An empty document.
    keys(QStringLiteral("ctrl+a Delete"));
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value == QString(); },
        "the document to be empty"));
    EXPECT_TRUE(fields.capture(pid).emptyField);
    dictate(pid, QStringLiteral("你好"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("你好"));
}

// Emacs says nothing of its text on the accessibility bus and scrolls on
// Ctrl+V. Found as the recording's capture finds it, it is named as itself
// (its client's entry names its window class too), pasted into on the key
// that yanks the clipboard, and the text lands once at the caret, over a
// selection too, with the user's clipboard given back.
TEST_F(DesktopEditorProgramTest, EmacsTakesDictationOnTheKeyThatYanksTheClipboard) {
    const QString path =
        writeFile(QStringLiteral("notes.txt"), QStringLiteral("第一行\n会议改到\n最后一行\n"));
    // Line 2, after its fourth character (each two columns wide).
    auto editor =
        startProgram(QStringLiteral("emacs"), {QStringLiteral("-Q"), QStringLiteral("+2:9"), path});
    TOVALIT_REQUIRE_ENVIRONMENT(editor, "emacs (emacs-gtk) is needed");
    ASSERT_TRUE(waitUntil(
        [] {
            return testing::xdotool(
                       {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                .startsWith(QStringLiteral("notes.txt"));
        },
        "Emacs to show the file in front", std::chrono::seconds(45)));
    const std::optional<ActiveInteractionContext> front = frontContext();
    ASSERT_TRUE(front);
    const ActiveInteractionContext &context = *front;
    EXPECT_EQ(context.bundleID, QStringLiteral("emacs")) << context.appName.toStdString();

    const auto dictateAndSave = [&](const QString &text, const QString &saved) {
        auto owner = XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        const InsertionResult result = runTask(service->insert(text, context, {}));
        EXPECT_TRUE(result == InsertionResult::pastedNeedsAttention ||
                    result == InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(logLines(QStringLiteral("insert.keys")).last(),
                  QStringLiteral("sent=true | keys=Shift+Insert | via=x-server"));
        EXPECT_TRUE(
            waitUntil([] { return XClipboardClient::paste() == QStringLiteral("用户自己的"); },
                      "the user's clipboard to come back"));
        keys(QStringLiteral("ctrl+x ctrl+s"));
        QString content;
        EXPECT_TRUE(waitUntil(
            [&] {
                QFile file(path);
                content =
                    file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                return content == saved;
            },
            "Emacs to save the dictation"))
            << content.toStdString();
    };
    dictateAndSave(QStringLiteral("明天上午"),
                   QStringLiteral("第一行\n会议改到明天上午\n最后一行\n"));
    // Without the selection's own mode on, Emacs yanks at the caret and
    // leaves what was selected.
    keys(QStringLiteral("Down Home shift+End"));
    dictateAndSave(QStringLiteral("散会"),
                   QStringLiteral("第一行\n会议改到明天上午\n最后一行散会\n"));
}

// gvim shows no text on the accessibility bus, and no key pastes at its
// caret whatever mode it is in: Ctrl+V starts a block selection (typing,
// it takes the next key literally), and Debian's Shift+Insert pastes
// PRIMARY where the mouse last clicked unless it is typing. Found as the
// recording's capture finds it, typing at a caret mid-line or resting
// there, it gets no key, and no field is looked for first (the search of
// its window took longer than the dictation): the file stays as it was,
// the user's selection stays, and the dictation waits on the clipboard
// with a notice that says how to paste it there.
TEST_F(DesktopEditorProgramTest, GvimGetsNoKeyAndTheDictationWaitsOnTheClipboard) {
    const QString original = QStringLiteral("第一行\n会议改到\n最后一行\n");
    for (const bool typing : {true, false}) {
        SCOPED_TRACE(typing ? "insert mode" : "normal mode");
        const QString name = typing ? QStringLiteral("typing.txt") : QStringLiteral("resting.txt");
        const QString path = writeFile(name, original);
        // The caret after the second line's second character.
        QStringList arguments = {QStringLiteral("-f"), QStringLiteral("+call cursor(2, 7)")};
        if (typing)
            arguments.append(QStringLiteral("+startinsert"));
        arguments.append(path);
        auto editor = startProgram(QStringLiteral("gvim"), arguments);
        TOVALIT_REQUIRE_ENVIRONMENT(editor, "gvim (vim-gtk3) is needed");
        ASSERT_TRUE(waitUntil(
            [&name] {
                return testing::xdotool(
                           {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                    .startsWith(name);
            },
            "gvim to show the file in front", std::chrono::seconds(45)));
        const std::optional<ActiveInteractionContext> front = frontContext();
        ASSERT_TRUE(front);
        const ActiveInteractionContext &context = *front;
        EXPECT_EQ(context.bundleID, QStringLiteral("gvim")) << context.appName.toStdString();

        auto owner = XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        auto selection = XClipboardClient::select(QStringLiteral("选中的"));
        ASSERT_TRUE(selection);

        const QString text = QStringLiteral("明天上午");
        EXPECT_EQ(runTask(service->insert(text, context, {})),
                  InsertionResult::insertFailedCopiedToClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(logLines(QStringLiteral("insert.keys")).isEmpty());
        EXPECT_EQ(logLines(QStringLiteral("insert.live-context")), QStringList())
            << "a field was looked for in a program that gets no key";
        EXPECT_EQ(service->notice(),
                  QStringLiteral("GVim 中没有能始终粘贴到光标处的按键，未粘贴；"
                                 "文本已复制到剪贴板，请在 GVim 中用 \"+p 粘贴"));
        EXPECT_EQ(XClipboardClient::paste(), text);
        EXPECT_EQ(XClipboardClient::pastePrimary(), QStringLiteral("选中的"));

        // Saved, the file is as it was: nothing went in anywhere.
        const QDateTime unsaved = QFileInfo(path).lastModified();
        keys(QStringLiteral("Escape colon w Return"));
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(path).lastModified() != unsaved; },
                              "gvim to save the file"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), original);
        selection.reset();
    }
}

// The office suite's commands hand over to its own program in a process
// of its own (started again after a fresh profile is set up): that process
// speaks on the accessibility bus. It is known by the profile it runs on.
qint32 officeProcess(const QString &profileArgument) {
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint32 pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = commandLine.readAll().split('\0');
        if (!words.isEmpty() && words.first().endsWith("soffice.bin") &&
            words.contains(profileArgument.toUtf8()))
            return pid;
    }
    return 0;
}

// The office suite's own process outlives the commands that start it: it
// is stopped when the test ends.
struct OfficeProcessStop {
    QString profileArgument;
    ~OfficeProcessStop() {
        if (const qint32 pid = officeProcess(profileArgument))
            ::kill(pid, SIGKILL);
    }
};

// The office suite starts from a profile of its own: no first-run dialogs,
// no documents restored from another run.
QStringList officeArguments(const QTemporaryDir &folder) {
    const QString profile = folder.filePath(QStringLiteral("office-profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)");
    return {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
            QStringLiteral("--norestore"), QStringLiteral("--nologo")};
}

// The word processor marks the paragraph with the caret focused, deep
// below hundreds of toolbar controls.
TEST_F(DesktopEditorProgramTest, WordProcessorTakesDictationAtTheCaretOverASelectionAndWhenEmpty) {
    const QString path =
        writeFile(QStringLiteral("notes.txt"), QStringLiteral("第一行\n会议改到\n最后一行\n"));
    const QStringList arguments = officeArguments(folder);
    auto office = startProgram(QStringLiteral("lowriter"), QStringList(arguments) << path);
    if (!office)
        GTEST_SKIP() << "the word processor is not installed";
    qint32 pid = 0;
    const OfficeProcessStop stop{arguments.first()};
    ASSERT_TRUE(waitUntil(
        [&] {
            pid = officeProcess(arguments.first());
            return pid && fields.read(pid).value == QStringLiteral("第一行");
        },
        // The suite starts twice over on a fresh profile: slow on a busy
        // machine.
        "the document's first paragraph to have the focus", std::chrono::seconds(180)));
    keys(QStringLiteral("Down End"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("会议改到") &&
                   field.selection == AccessibilityRange{4, 0};
        },
        "the caret to stand after the second paragraph"));

    const FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("第一行\n会议改到"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("最后一行"));
    dictate(pid, QStringLiteral("明天上午"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("会议改到明天上午"));

    // The last paragraph selected is replaced.
    keys(QStringLiteral("Down Home shift+End"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("最后一行") &&
                   field.selection == AccessibilityRange{0, 4};
        },
        "the last paragraph to be selected"));
    EXPECT_EQ(fields.capture(pid).selectedText, QStringLiteral("最后一行"));
    dictate(pid, QStringLiteral("散会"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("散会"));

    // An empty document.
    keys(QStringLiteral("ctrl+a Delete"));
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value == QString(); },
        "the document to be empty"));
    EXPECT_TRUE(fields.capture(pid).emptyField);
    dictate(pid, QStringLiteral("你好"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("你好"));
}

// A cell of the spreadsheet's sheet on the accessibility bus (its row and
// column as the sheet counts them), and what `read` makes of it.
template <typename Read>
auto readCellOfSheet(AccessibilityThread &thread, qint32 pid, int row, int column, Read read)
    -> std::optional<decltype(read(std::declval<AtspiBus &>(), AtspiObject()))> {
    return runTask(thread.run(
        [pid, row, column,
         read]() -> std::optional<decltype(read(std::declval<AtspiBus &>(), AtspiObject()))> {
            AtspiBus bus;
            if (!bus.connectIfEnabled())
                return std::nullopt;
            const auto service = bus.serviceOfProcess(pid);
            // The sheet has the focus while no cell is edited.
            ColdReadDeadline deadline;
            const auto sheet = service ? bus.focusedElement(*service, deadline) : std::nullopt;
            if (!sheet)
                return std::nullopt;
            const auto reply = bus.call(*sheet, QStringLiteral("org.a11y.atspi.Table"),
                                        QStringLiteral("GetAccessibleAt"), {row, column});
            if (!reply || reply->isEmpty() ||
                reply->first().metaType() != QMetaType::fromType<QDBusArgument>())
                return std::nullopt;
            const auto reference = qvariant_cast<QDBusArgument>(reply->first());
            AtspiObject cell;
            QDBusObjectPath path;
            reference.beginStructure();
            reference >> cell.service >> path;
            reference.endStructure();
            cell.path = path.path();
            return read(bus, cell);
        }));
}

// The value a cell took, once it is no longer being edited.
std::optional<QString> cellOfSheet(AccessibilityThread &thread, qint32 pid, int row, int column) {
    return readCellOfSheet(
               thread, pid, row, column,
               [](AtspiBus &bus, const AtspiObject &cell) { return bus.text(cell, 0, -1); })
        .value_or(std::nullopt);
}

// Whether the sheet's cursor stands in the cell: the sheet marks that cell
// focused.
bool cursorInCellOfSheet(AccessibilityThread &thread, qint32 pid, int row, int column) {
    return readCellOfSheet(thread, pid, row, column,
                           [](AtspiBus &bus, const AtspiObject &cell) {
                               return bus.hasState(cell, AtspiBus::stateFocused);
                           })
        .value_or(false);
}

// The spreadsheet keeps its sheet marked focused while a cell is edited;
// the text being edited is a paragraph of the cell's editor, which stands
// beside the sheet. The sheet is read first, as the desktop is before the
// user starts editing.
TEST_F(DesktopEditorProgramTest, SpreadsheetTakesDictationIntoTheCellBeingEdited) {
    // Two cells down the first column; a flat document opens with no
    // import dialog.
    const QString path = writeFile(QStringLiteral("notes.fods"),
                                   QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Sheet1">
<table:table-row><table:table-cell office:value-type="string"><text:p>会议改到</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>第二行</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)"));
    const QStringList arguments = officeArguments(folder);
    auto office = startProgram(QStringLiteral("localc"), QStringList(arguments) << path);
    if (!office)
        GTEST_SKIP() << "the spreadsheet is not installed";
    qint32 pid = 0;
    const OfficeProcessStop stop{arguments.first()};
    ASSERT_TRUE(waitUntil(
        [&] {
            pid = officeProcess(arguments.first());
            return pid && fields.read(pid).role == QStringLiteral("table");
        },
        "the sheet to have the focus", std::chrono::seconds(180)));

    // F2 edits the first cell, the caret at the end of what it holds; the
    // cell below is no part of the context.
    keys(QStringLiteral("F2"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("会议改到") &&
                   field.selection == AccessibilityRange{4, 0};
        },
        "the first cell to be edited with the caret at its end"));
    FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("会议改到"));
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt);
    dictate(pid, QStringLiteral("明天上午"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("会议改到明天上午"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(
        [&] { return cellOfSheet(*thread, pid, 0, 0) == QStringLiteral("会议改到明天上午"); },
        "the first cell to hold the dictation", std::chrono::seconds(30)));

    // Typing into an empty cell edits it too. A busy spreadsheet drops keys
    // typed while it moves its cursor or opens the cell's editor, as it
    // would a user's: each key goes once the sheet shows the last one done.
    keys(QStringLiteral("Up"));
    ASSERT_TRUE(waitUntil([&] { return cursorInCellOfSheet(*thread, pid, 0, 0); },
                          "the cursor to go back to the first cell", std::chrono::seconds(30)));
    keys(QStringLiteral("Right"));
    ASSERT_TRUE(waitUntil([&] { return cursorInCellOfSheet(*thread, pid, 0, 1); },
                          "the cursor to stand in the second cell of the first row",
                          std::chrono::seconds(30)));
    keys(QStringLiteral("t"));
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.value == QStringLiteral("t"); },
        "the typed cell's editor to open"));
    keys(QStringLiteral("o d o"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("todo") &&
                   field.selection == AccessibilityRange{4, 0};
        },
        "the second cell of the first row to be typed into"));
    EXPECT_EQ(fields.capture(pid).surroundingTextBeforeCursor, QStringLiteral("todo"));
    dictate(pid, QStringLiteral("：评审代码"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(
        [&] { return cellOfSheet(*thread, pid, 0, 1) == QStringLiteral("todo：评审代码"); },
        "the typed cell to hold the dictation", std::chrono::seconds(30)));
    EXPECT_EQ(cellOfSheet(*thread, pid, 0, 0), QStringLiteral("会议改到明天上午"));
}

} // namespace
} // namespace tovalit
