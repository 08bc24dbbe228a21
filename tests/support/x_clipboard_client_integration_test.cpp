#include "tests/support/x_clipboard_client.h"

#include <QClipboard>
#include <QCoreApplication>

#include <gtest/gtest.h>

// The desktop tests' stand-in for the user's copy in another application
// must own the clipboard before the test goes on: a copy that arrives
// after the dictation's paste keys is pasted instead of the dictation.

namespace tovalit {
namespace {

// GNOME's compositor goes on offering what an earlier test's copy served
// once that program has gone: the same words, from another owner.
TEST(XClipboardClientTest, ACopyIsTheClipboardOnceItReturnsThoughAnotherOffersTheSameText) {
    using testing::XClipboardClient;
    const QString text = QStringLiteral("用户自己的复制");
    for (int copy = 0; copy < 5; ++copy) {
        auto earlier = XClipboardClient::copy(text);
        ASSERT_TRUE(earlier);
        const std::optional<qint32> earlierProcess =
            XClipboardClient::ownerProcess(QClipboard::Clipboard);
        ASSERT_TRUE(earlierProcess);
        auto client = XClipboardClient::copy(text);
        ASSERT_TRUE(client);
        const std::optional<qint32> owner = XClipboardClient::ownerProcess(QClipboard::Clipboard);
        EXPECT_TRUE(owner && owner != earlierProcess &&
                    *owner != qint32(QCoreApplication::applicationPid()))
            << "copy " << copy << " returned with the clipboard owned by process "
            << owner.value_or(0) << ", the earlier copy being " << *earlierProcess;
    }
}

} // namespace
} // namespace tovalit
