#include "tests/support/run_task.h"
#include "tests/support/x_clipboard_client.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

// The desktop tests' stand-in for the user's copy in another application
// must own the clipboard before the test goes on: a copy that arrives
// after the dictation's paste keys is pasted instead of the dictation.

namespace tovalit {
namespace {

std::optional<qint32> clipboardOwnerProcess() {
    return testing::XClipboardClient::ownerProcess(QClipboard::Clipboard);
}

// GNOME's compositor goes on offering what an earlier test's copy served
// once that program has gone: the same words, from another owner.
TEST(XClipboardClientTest, ACopyIsTheClipboardOnceItReturnsThoughAnotherOffersTheSameText) {
    const QString text = QStringLiteral("用户自己的复制");
    QProcess earlier;
    const auto earlierOffers = [&] {
        earlier.start(QStringLiteral("xclip"),
                      {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                       QStringLiteral("clipboard"), QStringLiteral("-i")});
        if (!earlier.waitForStarted(5000))
            return false;
        earlier.write(text.toUtf8());
        earlier.closeWriteChannel();
        return testing::waitUntil(
            [&] { return clipboardOwnerProcess() == qint32(earlier.processId()); },
            "the earlier copy to own the clipboard");
    };
    const auto earlierGoes = [&] {
        earlier.kill();
        earlier.waitForFinished(5000);
    };

    for (int copy = 0; copy < 5; ++copy) {
        ASSERT_TRUE(earlierOffers());
        const qint32 earlierProcess = qint32(earlier.processId());
        auto client = testing::XClipboardClient::copy(text);
        ASSERT_TRUE(client);
        const std::optional<qint32> owner = clipboardOwnerProcess();
        EXPECT_TRUE(owner && *owner != earlierProcess &&
                    *owner != qint32(QCoreApplication::applicationPid()))
            << "copy " << copy << " returned with the clipboard owned by process "
            << owner.value_or(0) << ", the earlier copy being " << earlierProcess;
        client.reset();
        earlierGoes();
    }
}

} // namespace
} // namespace tovalit
