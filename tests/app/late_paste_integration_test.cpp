// A program that takes a dictation's paste only after the application has
// stopped waiting for it and told the user it failed, as a program the user
// stopped, or one the machine swapped out, does: the built application in
// the headless session, the GTK editor stopped at the paste for five
// seconds, the gateway a stand-in on loopback.

#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_accessibility_client.h"
#include "platform/linux/ini_defaults_store.h"
#include "tests/app/running_application_test.h"
#include "tests/support/desktop_program.h"
#include "tests/support/stored_history.h"
#include "tests/support/x_clipboard_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::GatewayStandIn;
using testing::waitFor;

const QString usersCopy = QStringLiteral("用户自己复制的文字");
const QString insertedNotice = QStringLiteral("已插入");

bool failureNotice(const QString &text) {
    return text.startsWith(QStringLiteral("插入失败"));
}

class LatePasteTest : public testing::RunningApplicationTest {
protected:
    QString diagnosticsLog() const {
        QFile log(QDir(application.dataFolder())
                      .filePath(QStringLiteral("Diagnostics/insertion-debug.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // What the user would look at when something is not as it should be.
    std::string whatWasSeen() {
        return "\nthe panel shows: " + application.panelTexts().join(u" | ").toStdString() +
               "\nthe editor shows: " +
               fields.read(editor).value.value_or(QStringLiteral("<unreadable>")).toStdString() +
               testing::storedHistoryText(application.dataFolder()) + "\nlog:\n" +
               diagnosticsLog().toStdString();
    }

    qint32 editor = 0;
    testing::FocusedFieldReader fields{
        std::make_shared<AtspiAccessibilityClient>(std::make_shared<AccessibilityThread>())};
};

// Held longer than the paste is waited for, the editor takes it once it
// goes on: the text lands once, the failure notice that sent the user to
// paste it again gives way to the truth, the record the next start reads is
// no longer a warning, and what the user had copied is on the clipboard
// again.
TEST_F(LatePasteTest, AnEditorThatTakesThePasteAfterItsFailureNoticeGetsItOnceAndIsToldSo) {
    // The diagnostics log, for what a failure tells.
    IniDefaultsStore(application.settingsFile())
        .setBoolean(QStringLiteral("vellup_transcriber.enableDebugLogging"), true);
    ASSERT_TRUE(application.start()) << application.failure().toStdString();
    ASSERT_TRUE(application.startEditor()) << application.failure().toStdString();
    editor = qint32(application.editorPid());
    auto owner = testing::XClipboardClient::copy(usersCopy);
    ASSERT_TRUE(owner);

    ASSERT_NO_FATAL_FAILURE(startRecording());
    ASSERT_NO_FATAL_FAILURE(say());
    ASSERT_TRUE(application.holdEditorAtNextCopy()) << application.failure().toStdString();
    pressShortcut();
    // The stop waits for the recogniser's last words and the tidying.
    ASSERT_TRUE(waitFor([&] { return application.editorIsHeld(); }, 60))
        << "the dictation never reached the clipboard" << whatWasSeen();
    // Held five seconds, longer than the paste is waited for, and until the
    // panel has told the user that it failed: the take comes after that.
    QElapsedTimer held;
    held.start();
    bool toldFailed = false;
    waitFor(
        [&] {
            const QStringList shown = application.panelTexts();
            toldFailed = toldFailed || std::any_of(shown.begin(), shown.end(), failureNotice);
            return toldFailed && held.elapsed() >= 5000;
        },
        60);
    application.releaseEditor();
    ASSERT_TRUE(toldFailed) << "the panel never said the paste failed" << whatWasSeen();

    const QString dictated = GatewayStandIn::formattedText();
    EXPECT_TRUE(waitFor(
        [&] {
            const QStringList shown = application.panelTexts();
            return shown.contains(insertedNotice) &&
                   std::none_of(shown.begin(), shown.end(), failureNotice);
        },
        30))
        << "the panel never took the failure back" << whatWasSeen();
    EXPECT_TRUE(fields.waitFor(
        editor,
        [&](const testing::FocusedFieldReader::Field &field) { return field.value == dictated; },
        "the editor to show the dictation"))
        << whatWasSeen();
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray records = testing::storedHistoryRecords(application.dataFolder());
            return records.size() == 1 && records[0][u"status"].toString() != u"warning";
        },
        10))
        << whatWasSeen();
    const QJsonObject record =
        testing::storedHistoryRecords(application.dataFolder())[0].toObject();
    EXPECT_EQ(record[u"transcript"].toString(), dictated);
    EXPECT_EQ(record[u"status"].toString(), u"completed");
    EXPECT_EQ(record[u"note"].toString(), insertedNotice);

    EXPECT_TRUE(waitFor([] { return testing::XClipboardClient::paste() == usersCopy; }, 10))
        << "the user's copy never came back: "
        << testing::XClipboardClient::paste().value_or(QStringLiteral("<none>")).toStdString();
    testing::idleFor(0.5);
    EXPECT_EQ(fields.read(editor).value, dictated) << "never twice";
}

} // namespace
} // namespace tovalit
