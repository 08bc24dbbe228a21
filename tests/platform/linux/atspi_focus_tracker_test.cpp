#include "platform/linux/atspi_focus_tracker.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Announcement = AtspiFocusTracker::Announcement;

AtspiObject object(const char *service, const char *path) {
    return AtspiObject{QString::fromLatin1(service), QString::fromLatin1(path)};
}

// Each application keeps its own latest focus; a loss counts only for the
// element it names, which a toolkit may announce after the next element's
// gain (GTK sends the two in either order).
TEST(AtspiFocusTracker, EachApplicationKeepsItsLatestFocusUntilThatElementLosesIt) {
    AtspiFocusTracker tracker;
    const AtspiObject sheet = object(":1.2", "/a/sheet");
    const AtspiObject cell = object(":1.2", "/a/cell");
    const AtspiObject page = object(":1.7", "/b/page");

    tracker.focusGained(sheet);
    tracker.focusGained(page);
    tracker.focusGained(cell);
    tracker.focusLost(sheet);
    ASSERT_EQ(tracker.announced().size(), 2);
    EXPECT_EQ(tracker.announced().at(0).element, cell) << "the latest first";
    EXPECT_EQ(tracker.announced().at(1).element, page);
    EXPECT_GT(tracker.announced().at(0).order, tracker.announced().at(1).order);
    EXPECT_EQ(tracker.announcedBy(QStringLiteral(":1.2"))->element, cell);

    tracker.focusLost(cell);
    EXPECT_EQ(tracker.announcedBy(QStringLiteral(":1.2")), std::nullopt)
        << "the application announced it has no focus";
    EXPECT_EQ(tracker.announced().size(), 1);

    // The same element gained again is the latest again.
    tracker.focusGained(cell);
    tracker.focusGained(page);
    EXPECT_EQ(tracker.announced().first().element, page);
}

} // namespace
} // namespace tovalit
