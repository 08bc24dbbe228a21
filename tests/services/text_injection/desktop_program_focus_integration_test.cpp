#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_accessibility_client.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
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

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::DesktopProgram;
using testing::runTask;
using testing::waitUntil;
using testing::XClipboardClient;
using Service = FocusedInputInsertionService;
using Field = testing::FocusedFieldReader::Field;

// Programs whose field the focus they announce names at once, where a
// search of their window is slow or finds text the user is not typing in:
// a spreadsheet's cell editor beside a sheet, a mail composer's body under
// a header bar whose title is the subject.
class DesktopProgramFocusTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing::setDesktopAccessibilityEnabled(true));
        ASSERT_TRUE(folder.isValid());
        service = std::make_unique<Service>(client, pasteboard, XTestKeySender::open());
        // The accessibility thread listens for the focus from here on, as
        // the application does from its start.
        runTask(thread->run([client = client] { client->isProcessTrusted(); }));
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

    bool frontWindowNamed(const QString &start, std::chrono::seconds limit) {
        return waitUntil(
            [&start] {
                return testing::xdotool(
                           {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                    .startsWith(start);
            },
            "the program's window to come to the front", limit);
    }

    // The dictation goes in as the application sends it, over the user's
    // own copy, which comes back.
    InsertionResult dictate(qint32 pid, const QString &text) {
        auto owner = XClipboardClient::copy(QStringLiteral("用户自己的"));
        EXPECT_TRUE(owner);
        const InsertionResult result =
            runTask(service->insert(text, testing::editorContext(pid), {}));
        EXPECT_TRUE(
            waitUntil([] { return XClipboardClient::paste() == QStringLiteral("用户自己的"); },
                      "the user's clipboard to come back"));
        return result;
    }

    void keys(const QString &sequence) {
        testing::xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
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

// Gnumeric edits a cell (F2) in an editor that stands in its formula bar,
// a tool bar the search for an unannounced focus looks into last, beside a
// sheet of a million cells. The editor announces its focus: the text
// around its caret is the context, and the dictation lands at the caret,
// checked in the editor.
TEST_F(DesktopProgramFocusTest, SpreadsheetCellEditorIsTheFieldItsFocusAnnounces) {
    const QString path =
        writeFile(QStringLiteral("sheet.csv"), QStringLiteral("会议改到,备注\n第二行,其他\n"));
    auto sheet = startProgram(QStringLiteral("gnumeric"), {path});
    TOVALIT_REQUIRE_ENVIRONMENT(sheet, "gnumeric is needed");
    const qint32 pid = sheet->processIdentifier();
    ASSERT_TRUE(frontWindowNamed(QStringLiteral("sheet.csv"), std::chrono::seconds(60)));

    // A window just shown may not take keys yet (a loaded machine lost the
    // F2): pressed again until the cell's editor opens.
    const auto editorOpen = [](const Field &field) {
        return field.value == QStringLiteral("会议改到") &&
               field.selection == AccessibilityRange{4, 0};
    };
    for (int press = 0; press < 4 && !editorOpen(fields.read(pid)); ++press) {
        keys(QStringLiteral("F2"));
        QElapsedTimer waited;
        waited.start();
        while (!editorOpen(fields.read(pid)) && waited.elapsed() < 10000)
            testing::processEventsFor(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(fields.waitFor(pid, editorOpen,
                               "the first cell's editor to open with the caret at its end"));
    keys(QStringLiteral("Left Left"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.selection == AccessibilityRange{2, 0};
        },
        "the caret to stand after the second character"));

    const FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("会议"));
    EXPECT_EQ(context.surroundingTextAfterCursor, QStringLiteral("改到"));
    EXPECT_EQ(dictate(pid, QStringLiteral("明天上午")), InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logLines(QStringLiteral("insert.result")).value(0),
              QStringLiteral("result=pastedFromClipboard | path=verified"));
    EXPECT_EQ(fields.read(pid).value, QStringLiteral("会议明天上午改到"));
}

// A window whose header bar's title is a label holding the subject, over a
// field that shows nothing on the accessibility bus (as a mail composer's
// body drawn by a web view may): the label has a text and a caret, yet it
// is neither the field nor its context. Nothing is read as the text around
// the caret, and the paste goes out at once, into the field that has the
// focus, with nothing to check it by.
TEST_F(DesktopProgramFocusTest, ATitleLabelIsNeitherTheFieldNorItsContext) {
    auto composer = testing::TestEditorProcess::start(
        testing::TestEditorProcess::Toolkit::Gtk, QStringLiteral("会议通知"),
        QStringLiteral("周一上午十点"), 0, -1, testing::TestEditorProcess::Field::drawnUnderTitle);
    ASSERT_TRUE(composer);
    const qint32 pid = composer->processIdentifier();

    const FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(context.selectedText, std::nullopt);
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt);
    EXPECT_NE(context.role, QStringLiteral("label"));

    const InsertionResult result = dictate(pid, QStringLiteral("开会"));
    EXPECT_TRUE(result == InsertionResult::pastedNeedsAttention ||
                result == InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logLines(QStringLiteral("insert.keys")).value(0),
              QStringLiteral("sent=true | keys=Ctrl+V | via=x-server"));
    EXPECT_EQ(composer->shownText(), QStringLiteral("周一上午十点开会"));
    EXPECT_FALSE(logLines().join(u'\n').contains(QStringLiteral("会议通知")))
        << "the title was read as the field";
}

// A text of the program's on the accessibility bus that holds `marker`,
// with its caret: looked for through its windows and what they embed
// from other processes (a web view's content), as a test reads what a
// program shows where its focus tells nothing.
struct ShownText {
    QString text;
    qint64 caret = -1;
};

std::optional<ShownText> textHolding(AccessibilityThread &thread, qint32 pid,
                                     const QString &marker) {
    return runTask(thread.run([pid, marker]() -> std::optional<ShownText> {
        AtspiBus bus;
        const auto service = bus.connectIfEnabled() ? bus.serviceOfProcess(pid) : std::nullopt;
        if (!service)
            return std::nullopt;
        QList<AtspiObject> queue{AtspiBus::rootOf(*service)};
        for (int looked = 0; !queue.isEmpty() && looked < 4000; ++looked) {
            const AtspiObject object = queue.takeFirst();
            const auto text = bus.text(object, 0, -1);
            if (text && text->contains(marker))
                return ShownText{*text, bus.caretOffset(object).value_or(-1)};
            QList<AtspiObject> children = bus.children(object).value_or(QList<AtspiObject>());
            // A web view lists none of what another process serves in it:
            // each is asked for by its index.
            const auto count = bus.property(object, QStringLiteral("org.a11y.atspi.Accessible"),
                                            QStringLiteral("ChildCount"));
            for (int index = 0; children.isEmpty() && count && index < count->toInt() && index < 8;
                 ++index) {
                const auto child = bus.call(object, QStringLiteral("org.a11y.atspi.Accessible"),
                                            QStringLiteral("GetChildAtIndex"), {index});
                if (!child || child->isEmpty())
                    continue;
                const auto reference = qvariant_cast<QDBusArgument>(child->first());
                AtspiObject embedded;
                QDBusObjectPath path;
                reference.beginStructure();
                reference >> embedded.service >> path;
                reference.endStructure();
                embedded.path = path.path();
                children.append(embedded);
            }
            queue.append(children);
        }
        return std::nullopt;
    }));
}

// Evolution's composer: the message body is drawn by a web view whose
// content a process of its own serves, marked neither editable nor with a
// role's name, under a header bar whose title label holds the subject, and
// beside the subject's own entry. Neither the title nor the subject is
// taken for the body or read as its context, and the paste goes out at
// once into the body, where the text lands at the caret.
TEST_F(DesktopProgramFocusTest, MailComposersSubjectIsNeitherTheFieldNorItsContext) {
    const QString subject = QStringLiteral("会议通知");
    const QString body = QStringLiteral("周一上午十点开会");
    auto composer = DesktopProgram::start(
        QStringLiteral("evolution"),
        {QStringLiteral("mailto:a@example.invalid?subject=") +
         QString::fromUtf8(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") +
         QString::fromUtf8(QUrl::toPercentEncoding(body))},
        DesktopProgram::Window::x11,
        {{QStringLiteral("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"), QStringLiteral("1")}});
    TOVALIT_REQUIRE_ENVIRONMENT(composer, "evolution is needed");
    const qint32 pid = composer->processIdentifier();
    ASSERT_TRUE(frontWindowNamed(subject, std::chrono::seconds(120)));
    ASSERT_TRUE(waitUntil([&] { return textHolding(*thread, pid, body).has_value(); },
                          "the body to show its text", std::chrono::seconds(60)));
    // The web view has the keyboard: the caret goes to the body's end.
    keys(QStringLiteral("ctrl+End"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = textHolding(*thread, pid, body);
            return shown && shown->caret == shown->text.size();
        },
        "the caret to stand at the body's end", std::chrono::seconds(30)));

    const FocusedElementContext context = fields.capture(pid);
    for (const auto &read : {context.surroundingTextBeforeCursor, context.selectedText,
                             context.surroundingTextAfterCursor, context.description}) {
        EXPECT_FALSE(read && read->contains(subject)) << read->toStdString();
    }
    EXPECT_NE(context.role, QStringLiteral("label"));

    const InsertionResult result = dictate(pid, QStringLiteral("，请准时参加"));
    EXPECT_TRUE(result == InsertionResult::pastedFromClipboard ||
                result == InsertionResult::pastedNeedsAttention)
        << logLines().join(u'\n').toStdString();
    EXPECT_FALSE(logLines().join(u'\n').contains(subject)) << "the subject was read as the field";
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto shown = textHolding(*thread, pid, body);
            return shown && shown->text == body + QStringLiteral("，请准时参加");
        },
        "the dictation to land at the body's caret", std::chrono::seconds(30)));
}

// Thunderbird's compose window: its message body is an editable document
// under the recipients and the subject.
TEST_F(DesktopProgramFocusTest, MailComposeWindowsBodyTakesDictationAtItsCaret) {
    const QString profile = folder.filePath(QStringLiteral("mail-profile"));
    QDir().mkpath(profile);
    QFile prefs(profile + QStringLiteral("/prefs.js"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"(user_pref("mail.accountmanager.accounts", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.identity.id1.fullName", "Tester");
user_pref("mail.identity.id1.useremail", "tester@example.invalid");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.identity.id1.compose_html", false);
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mailnews.start_page.enabled", false);
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
)");
    prefs.close();
    auto mail = DesktopProgram::start(
        QStringLiteral("thunderbird"), {QStringLiteral("--profile"), profile},
        DesktopProgram::Window::x11,
        {{QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1")},
         {QStringLiteral("MOZ_DISABLE_CONTENT_SANDBOX"), QStringLiteral("1")}});
    TOVALIT_REQUIRE_ENVIRONMENT(mail, "thunderbird is needed");
    const qint32 pid = mail->processIdentifier();
    ASSERT_TRUE(frontWindowNamed(QStringLiteral("Local Folders"), std::chrono::seconds(120)));
    // The main window opens a compose window on Ctrl+N once it is settled.
    ASSERT_TRUE(waitUntil(
        [this] {
            keys(QStringLiteral("ctrl+n"));
            return frontWindowNamed(QStringLiteral("Write:"), std::chrono::seconds(10));
        },
        "the compose window to open", std::chrono::seconds(90)));
    // The first recipient has the focus: then the subject, then the body.
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.role == QStringLiteral("entry") &&
                   field.name.value_or(QString()).startsWith(QStringLiteral("To"));
        },
        "the first recipient to have the focus"));
    keys(QStringLiteral("Tab"));
    ASSERT_TRUE(fields.waitFor(
        pid, [](const Field &field) { return field.name == QStringLiteral("Subject"); },
        "the subject to have the focus"));
    testing::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                      QStringLiteral("weekly meeting")});
    keys(QStringLiteral("Tab"));
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.role == QStringLiteral("document web") && field.value &&
                   field.value->trimmed().isEmpty();
        },
        "the message body to have the focus"));
    testing::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                      QStringLiteral("meeting at ten")});
    ASSERT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) {
            return field.value == QStringLiteral("meeting at ten") &&
                   field.selection == AccessibilityRange{14, 0};
        },
        "the body to hold what the user typed"));

    const FocusedElementContext context = fields.capture(pid);
    EXPECT_EQ(context.surroundingTextBeforeCursor, QStringLiteral("meeting at ten"));
    EXPECT_EQ(context.surroundingTextAfterCursor, std::nullopt);
    const InsertionResult result = dictate(pid, QStringLiteral(" sharp"));
    EXPECT_EQ(result, InsertionResult::pastedFromClipboard) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(fields.waitFor(
        pid,
        [](const Field &field) { return field.value == QStringLiteral("meeting at ten sharp"); },
        "the dictation to land at the caret"));
}

} // namespace
} // namespace tovalit
