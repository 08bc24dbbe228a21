#pragma once

// The built application in the headless session, dictated to as its user
// would: the recording shortcut pressed, a spoken sentence played into the
// session's microphone, the gateway a stand-in on loopback.

#include "tests/support/application_process.h"
#include "tests/support/running_application.h"
#include "tests/support/secret_service_session.h"
#include "tests/support/spoken_audio.h"
#include "tests/support/test_session.h"

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace tovalit::testing {

class RunningApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        TOVALIT_REQUIRE_ENVIRONMENT(sessionIsReady(),
                                    "needs xdotool, espeak-ng, paplay and the accessibility bus");
        TOVALIT_REQUIRE_SECRET_SERVICE();
        ASSERT_TRUE(scratch.isValid());
        ASSERT_EQ(synthesizeSpeech(QStringLiteral("Meeting at three this afternoon."), speech,
                                   {QStringLiteral("-s"), QStringLiteral("170")}),
                  std::nullopt);
    }
    void TearDown() override { stopProcess(player); }

    GatewayStandIn &gateway() { return application.gateway(); }

    void pressShortcut() { xdotool({QStringLiteral("key"), shortcutKeys}); }

    void startRecording() {
        const int streams = gateway().recogniser.connectionCount();
        pressShortcut();
        ASSERT_TRUE(waitFor(
            [&] {
                return gateway().recogniser.connectionCount() > streams &&
                       gateway().recogniser.isConnected();
            },
            20))
            << "the recording never started streaming\n"
            << gateway().calls();
    }

    // Plays the speech into the microphone from start to end, then waits
    // for its tail (the monitor lags the player) to be streamed.
    void say() {
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("-d"), QStringLiteral("vsink"), speech});
        ASSERT_TRUE(waitFor([&] { return player.state() == QProcess::NotRunning; }, 20));
        ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        const size_t tail = gateway().recogniser.binaryMessages().size() + 4;
        ASSERT_TRUE(
            waitFor([&] { return gateway().recogniser.binaryMessages().size() >= tail; }, 10));
    }
    // Keeps speech playing, one play after another, while `condition` is
    // false; false when `seconds` pass first.
    bool speakUntil(const std::function<bool()> &condition, double seconds) {
        return waitFor(
            [&] {
                if (player.state() == QProcess::NotRunning)
                    player.start(QStringLiteral("paplay"),
                                 {QStringLiteral("-d"), QStringLiteral("vsink"), speech});
                return condition();
            },
            seconds);
    }

    RunningApplication application{builtApplicationPath()};
    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    QProcess player;
};

} // namespace tovalit::testing
