#include "app/first_paint_watch.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

class PaintCountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST(FirstPaintWatch, CallsOnceTheWindowIsPaintedOrItsLimitHasPassed) {
    // Shown: once, after the window's first paint, however often it is
    // shown again.
    PaintCountingWindow window;
    window.resize(200, 100);
    window.show();
    int calls = 0;
    int paintsAtCall = -1;
    FirstPaintWatch shown(
        window,
        [&] {
            ++calls;
            paintsAtCall = window.paints;
        },
        60'000);
    EXPECT_EQ(calls, 0) << "not before the event loop has turned";
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 10'000)) << "never called";
    EXPECT_GT(paintsAtCall, 0) << "called before the window was painted";
    window.hide();
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.paints > paintsAtCall; }, 10'000))
        << "not painted again";
    EXPECT_EQ(calls, 1);

    // Never shown (a window the window manager keeps hidden): after the
    // limit all the same.
    QWidget hidden;
    int late = 0;
    FirstPaintWatch neverShown(
        hidden, [&] { ++late; }, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return late == 1; }, 10'000)) << "never called";
}

} // namespace
} // namespace tovalit
