// The web's own editor libraries (tests/web-editors) in a browser native on
// a Wayland desktop, one of each way an editor takes its input: a
// contenteditable document, CodeMirror 5's hidden text area, and
// CodeMirror 6's own input. The first dictation into the freshly opened
// page goes in at a caret mid-line, or into the empty editor showing its
// placeholder, on the keyboard the desktop lends (as the application
// delivers it there); the page judges the landing by its editor's own
// model, as on X11 (web_editor_library_integration_test.cpp).

#include "tests/support/browser_page_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/spoken_audio.h"
#include "tests/support/test_session.h"
#include "tests/support/wayland_program_fixture.h"
#include "tests/support/web_editor_pages.h"
#include "tests/support/xdotool.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using namespace std::chrono_literals;
using testing::Browser;
using testing::EditorPage;
using testing::EditorStart;
using testing::waitUntil;

using EditorCase = std::tuple<Browser, EditorPage, EditorStart>;

const EditorPage editorOfEachInput[] = {
    {"prosemirror.html", "ProseMirror"},
    {"codemirror5.html", "CodeMirror5"},
    {"codemirror6.html", "CodeMirror6"},
};

const QString usersOwnCopy = QStringLiteral("用户自己的");

class WaylandWebEditorTest : public testing::WaylandProgramTest,
                             public ::testing::WithParamInterface<EditorCase> {
public:
    static std::string caseName(const ::testing::TestParamInfo<EditorCase> &info) {
        const auto &[browser, page, start] = info.param;
        return testing::BrowserPageTest::browserName(browser) + "_" + page.name +
               (start == EditorStart::caretMidLine ? "_CaretMidLine" : "_Empty");
    }

protected:
    void SetUp() override {
        const QString program = browser() == Browser::firefox ? testing::FirefoxPage::program()
                                                              : testing::ChromiumPage::program();
        TOVALIT_REQUIRE_ENVIRONMENT(testing::hasTool(program), "the browser is needed");
        TOVALIT_REQUIRE_ENVIRONMENT(QDir(testing::editorLibraries()).exists(),
                                    "the web editors are installed by scripts/install-deps");
        WaylandProgramTest::SetUp();
    }

    Browser browser() const { return std::get<Browser>(GetParam()); }
    EditorStart start() const { return std::get<EditorStart>(GetParam()); }

    // The browser opens the page native on Wayland; the page places its
    // caret, and the editor holds it.
    void openEditor() {
        const QString path = testing::editorPagePath(std::get<EditorPage>(GetParam()), start());
        QString failure;
        if (browser() == Browser::firefox) {
            firefox =
                testing::FirefoxPage::open(testing::FirefoxPage::Backend::wayland, path, &failure);
            ASSERT_TRUE(firefox) << failure.toStdString();
            pid = firefox->processIdentifier();
        } else {
            chromium = testing::ChromiumPage::open(path, &failure,
                                                   testing::ChromiumPage::Backend::wayland);
            ASSERT_TRUE(chromium) << failure.toStdString();
            pid = chromium->processIdentifier();
        }
        AtspiBus bus;
        ASSERT_TRUE(waitUntil(
            [&] {
                return pageTitle(bus) == QStringLiteral("ready") &&
                       testing::focusedEditorHoldsCaret(bus, pid);
            },
            "the editor to hold the caret the page placed", 60s))
            << "the page's title: " << pageTitle(bus).toStdString() << '\n'
            << browserOutput().toStdString();
        ASSERT_TRUE(testing::xdotool({QStringLiteral("search"), QStringLiteral("--pid"),
                                      QString::number(pid)})
                        .isEmpty())
            << "the browser is an XWayland window";
    }

    // A native window's title is the name of its frame on the bus.
    QString pageTitle(AtspiBus &bus) const {
        const auto service = bus.connectIfEnabled() ? bus.serviceOfProcess(pid) : std::nullopt;
        const auto windows = service ? bus.children(AtspiBus::rootOf(*service)) : std::nullopt;
        for (const AtspiObject &window : windows.value_or(QList<AtspiObject>())) {
            const QString title =
                testing::pageTitleOfWindow(bus.stringProperty(window, QStringLiteral("Name"))
                                               .value_or(QString()));
            if (!title.isNull())
                return title;
        }
        return {};
    }

    QString browserOutput() const {
        return firefox ? firefox->output() : chromium ? chromium->output() : QString();
    }

    // Dictated over the user's own copy: pasted and reported so, no whole
    // value written, the editor's model holding it exactly once where the
    // caret was, and the user's clipboard back.
    void expectLanded(const QString &said) {
        ASSERT_NO_FATAL_FAILURE(userCopies(usersOwnCopy));
        EXPECT_EQ(deliver(said, testing::editorContext(pid)), InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        const QStringList results = logLines(QStringLiteral("insert.result"));
        EXPECT_TRUE(results.size() == 1 &&
                    testing::editorLandingResults().contains(results.first()))
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(logLines(QStringLiteral("insert.direct")), QStringList());
        AtspiBus bus;
        EXPECT_TRUE(waitUntil([&] { return pageTitle(bus) == testing::landedTitle(said); },
                              "the editor's model to hold the text exactly once", 10s))
            << "the page's title: " << pageTitle(bus).toStdString();
        EXPECT_TRUE(clipboardComesToHold(usersOwnCopy, "the user's clipboard to come back"));
    }

    std::unique_ptr<testing::FirefoxPage> firefox;
    std::unique_ptr<testing::ChromiumPage> chromium;
    qint32 pid = 0;
};

TEST_P(WaylandWebEditorTest, TheFirstDictationLandsOnceWhereTheCaretWas) {
    ASSERT_NO_FATAL_FAILURE(openEditor());
    // The placeholder is drawn, not written: there is nothing around it.
    if (start() == EditorStart::emptyEditor)
        testing::expectContextAround(fields.capture(pid), QString(), QString());
    else
        testing::expectContextAround(fields.capture(pid), testing::editorTextBeforeCaret(),
                                     testing::editorTextAfterCaret());
    expectLanded(QStringLiteral("【口述】"));
}

INSTANTIATE_TEST_SUITE_P(Editors, WaylandWebEditorTest,
                         ::testing::Combine(::testing::Values(Browser::firefox, Browser::chromium),
                                            ::testing::ValuesIn(editorOfEachInput),
                                            ::testing::Values(EditorStart::caretMidLine,
                                                              EditorStart::emptyEditor)),
                         WaylandWebEditorTest::caseName);

} // namespace
} // namespace tovalit
