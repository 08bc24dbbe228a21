// The built application ended abruptly, or left without disk space, at the
// moments where words have been lost before, then started again on the same
// folders: the real executable in the headless session, speech played into
// the session's microphone, the gateway a stand-in on loopback.

#include "platform/linux/ini_defaults_store.h"
#include "tests/app/running_application_test.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/stored_history.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::GatewayStandIn;
using testing::idleFor;
using testing::RunningApplication;
using testing::waitFor;

const QString keepAudioFilesKey = QStringLiteral("vellup_transcriber.keepAudioFiles");

// The meeting's summary ticks and its minutes, told apart by their prompts.
const QString tickPromptMarker = QStringLiteral("会议实时总结助手");
const QString minutesPromptMarker = QStringLiteral("你是会议纪要助手");
const QString minutesAnswer = QStringLiteral("## 会议概览\n讨论上线前的检查清单。\n\n"
                                             "## 待办事项\n- [ ] 整理客户反馈");

QJsonArray historyRecords(const RunningApplication &application) {
    return testing::storedHistoryRecords(application.dataFolder());
}

QStringList filesIn(const RunningApplication &application, const QString &folder) {
    return QDir(QDir(application.dataFolder()).filePath(folder)).entryList(QDir::Files);
}

std::string folders(const RunningApplication &application) {
    std::string listed;
    for (const QString &folder : {QStringLiteral("recordings"), QStringLiteral("transcripts"),
                                  QStringLiteral("unfinished")})
        listed += "\n" + folder.toStdString() + ": " +
                  filesIn(application, folder).join(u' ').toStdString();
    return listed + testing::storedHistoryText(application.dataFolder());
}

class CrashRecoveryTest : public testing::RunningApplicationTest {
protected:
    void setKeepAudioFiles(bool keep) {
        IniDefaultsStore(application.settingsFile()).setBoolean(keepAudioFilesKey, keep);
    }

    void restart() { ASSERT_TRUE(application.start()) << application.failure().toStdString(); }
};

TEST_F(CrashRecoveryTest, AKillJustAfterTheSpeechFilesTheRecognisedWordsNotTheLaggingNote) {
    // The recordings are not kept; the stream's words lag the speech, as
    // under load.
    setKeepAudioFiles(false);
    ASSERT_TRUE(application.start()) << application.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(startRecording());
    ASSERT_NO_FATAL_FAILURE(say());
    idleFor(0.2);
    application.killAbruptly();
    const QStringList recordings = filesIn(application, QStringLiteral("recordings"));
    ASSERT_EQ(recordings.size(), 1) << folders(application);
    ASSERT_EQ(filesIn(application, QStringLiteral("unfinished")),
              QStringList{recordings[0] + QStringLiteral(".json")})
        << folders(application);
    ASSERT_TRUE(historyRecords(application).isEmpty()) << folders(application);

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(waitFor([&] { return !historyRecords(application).isEmpty(); }, 30))
        << gateway().calls() << folders(application);
    // The whole recording was recognised, and its words filed; then, and
    // only then, the recording went as the settings say.
    const QJsonArray records = historyRecords(application);
    ASSERT_EQ(records.size(), 1) << folders(application);
    const QJsonObject record = records[0].toObject();
    EXPECT_EQ(record[u"transcript"].toString(), GatewayStandIn::heardText());
    EXPECT_EQ(record[u"status"].toString(), u"failed");
    EXPECT_TRUE(record[u"note"].toString().contains(QStringLiteral("文字已由录音重新识别")))
        << record[u"note"].toString().toStdString();
    EXPECT_FALSE(record.contains(u"audioFileName"));
    EXPECT_EQ(record[u"id"].toString() + QStringLiteral(".m4a"), recordings[0]);
    const std::vector<QJsonObject> recognised = gateway().fileRecognitionRequests();
    ASSERT_EQ(recognised.size(), 1u) << gateway().calls();
    EXPECT_GT(GatewayStandIn::loudestWindow(
                  QByteArray::fromBase64(recognised[0][u"audioBase64"].toString().toLatin1())),
              0.05)
        << "the speech reached the recogniser";
    EXPECT_TRUE(waitFor(
        [&] {
            return filesIn(application, QStringLiteral("recordings")).isEmpty() &&
                   filesIn(application, QStringLiteral("unfinished")).isEmpty();
        },
        10))
        << folders(application);
}

TEST_F(CrashRecoveryTest, AFullDiskMidMeetingIsToldAndItsWordsReachTheClipboard) {
    testing::SmallTmpfs disk(2048);
    if (!disk.isMounted())
        GTEST_SKIP() << "the data folder goes on a 2 MB file system of its own: "
                     << disk.error().toStdString();
    application.useDataHome(disk.path());
    // The recogniser hears a growing text as the meeting goes on.
    const QString said =
        QStringLiteral("明天下午三点在三号会议室开项目周会，请大家提前准备好本周的进展。"
                       "会上先过一遍上线前的检查清单，再讨论客户反馈的问题。");
    QElapsedTimer speaking;
    gateway().hear([&](qint32) {
        if (!speaking.isValid())
            speaking.start();
        return said.left(qsizetype(speaking.elapsed() / 1000) + 1);
    });
    gateway().answerChatsMarked(tickPromptMarker, [](const QJsonObject &) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("text"), QStringLiteral("[不新增]")}})
                .toJson());
    });
    gateway().answerChatsMarked(minutesPromptMarker,
                                [](const QJsonObject &) { return minutesAnswer; });
    ASSERT_TRUE(application.start()) << application.failure().toStdString();
    ASSERT_TRUE(application.startEditor()) << application.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(startRecording());
    QElapsedTimer recording;
    recording.start();

    // A meeting from its 70th second; the disk fills a little after.
    ASSERT_TRUE(speakUntil([&] { return recording.elapsed() > 74000; }, 80));
    disk.fill();
    const QString warning = QStringLiteral("磁盘空间已满，录音已停止保存；结束后文字仍会照常送达");
    ASSERT_TRUE(speakUntil([&] { return application.panelTexts().contains(warning); }, 30))
        << "the panel never said the disk is full";
    testing::stopProcess(player);

    pressShortcut();
    const QString toast = QStringLiteral("磁盘空间已满，本次记录无法保存，文字已复制到剪贴板");
    ASSERT_TRUE(waitFor([&] { return application.panelTexts().contains(toast); }, 60))
        << "the panel never said where the words are\n"
        << gateway().calls();
    // A busy owner may miss the clipboard's answer limit once: read again.
    QString copied;
    waitFor(
        [&] {
            copied = QGuiApplication::clipboard()->text();
            return copied.contains(QStringLiteral("会议概览"));
        },
        15);
    EXPECT_TRUE(copied.contains(QStringLiteral("会议概览"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(said.left(20))) << copied.toStdString();
    EXPECT_TRUE(historyRecords(application).isEmpty()) << folders(application);

    // Space again: the next start files what the history could not take
    // then, as unsaved, and no crash that never happened.
    application.killAbruptly();
    disk.release();
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(waitFor([&] { return !historyRecords(application).isEmpty(); }, 30))
        << folders(application);
    idleFor(1.5);
    const QJsonArray records = historyRecords(application);
    ASSERT_EQ(records.size(), 1) << folders(application);
    EXPECT_TRUE(records[0][u"note"].toString().startsWith(
        QStringLiteral("上次结束时历史记录无法保存，文字当时已复制到剪贴板")))
        << folders(application);
    EXPECT_TRUE(records[0][u"transcript"].toString().startsWith(said.left(10)))
        << folders(application);
    EXPECT_TRUE(filesIn(application, QStringLiteral("unfinished")).isEmpty())
        << folders(application);
}

} // namespace
} // namespace tovalit
