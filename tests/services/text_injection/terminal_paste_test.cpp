#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_window_system.h"
#include "platform/fake/in_memory_defaults_store.h"
#include "platform/fake/in_memory_pasteboard.h"
#include "platform/fake/in_memory_secret_store.h"
#include "platform/fake/recording_key_sender.h"
#include "platform/fake/recording_remote_desktop_keyboard.h"
#include "services/context/focused_element_reader.h"
#include "services/permissions/remote_desktop_keyboard_access.h"
#include "services/settings/app_configuration_store.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "services/text_injection/terminal_paste.h"
#include "tests/services/text_injection/insertion_printers.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_process_tree.h"
#include "tests/support/manual_sleeper.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace tovalit {

void PrintTo(const Terminal &terminal, std::ostream *out) {
    *out << terminal.name.toStdString()
         << " keys=" << (terminal.keys ? pasteKeysText(*terminal.keys).toStdString() : "<unknown>")
         << (terminal.pastesPrimary ? " PRIMARY" : "");
}

namespace {

using testing::runTask;
using testing::waitUntil;

TEST(TerminalRulesTest, EachTerminalIsPastedIntoWithItsOwnKeys) {
    for (const QString &name :
         {QStringLiteral("org.gnome.Terminal"), QStringLiteral("gnome-terminal-server"),
          QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal"),
          QStringLiteral("com.gexperts.Tilix"), QStringLiteral("org.kde.konsole"),
          QStringLiteral("konsole"), QStringLiteral("kitty"), QStringLiteral("Alacritty"),
          QStringLiteral("foot"), QStringLiteral("org.wezfurlong.wezterm.desktop"),
          QStringLiteral("/usr/libexec/gnome-terminal-server")}) {
        const std::optional<Terminal> terminal = TerminalPaste::terminalNamed(name);
        ASSERT_TRUE(terminal) << name.toStdString();
        EXPECT_EQ(terminal->keys, PasteKeys::controlShiftV) << name.toStdString();
        EXPECT_FALSE(terminal->pastesPrimary) << name.toStdString();
    }
    for (const QString &name : {QStringLiteral("XTerm"), QStringLiteral("debian-xterm.desktop"),
                                QStringLiteral("/usr/bin/xterm"), QStringLiteral("URxvt"),
                                QStringLiteral("rxvt-unicode")}) {
        const std::optional<Terminal> terminal = TerminalPaste::terminalNamed(name);
        ASSERT_TRUE(terminal) << name.toStdString();
        EXPECT_EQ(terminal->keys, PasteKeys::shiftInsert) << name.toStdString();
        EXPECT_TRUE(terminal->pastesPrimary) << name.toStdString();
    }
    // Programs that merely have "terminal" or "console" in a name.
    for (const QString &name :
         {QStringLiteral("firefox-esr"), QStringLiteral("org.gnome.TextEditor"),
          QStringLiteral("terminal"), QStringLiteral("org.example.Console"), QString()})
        EXPECT_FALSE(TerminalPaste::terminalNamed(name)) << name.toStdString();
}

TEST(TerminalRulesTest, AScreenRoleMakesATerminalAndAnyOtherRoleNone) {
    EXPECT_EQ(TerminalPaste::recognise(QStringLiteral("terminal"), {QStringLiteral("myterm")}),
              (Terminal{QStringLiteral("myterm"), std::nullopt, false}));
    EXPECT_EQ(TerminalPaste::recognise(QStringLiteral("terminal"),
                                       {QStringLiteral("myterm"), QStringLiteral("konsole")})
                  ->keys,
              PasteKeys::controlShiftV);
    // Konsole's own search field is a text field like any other.
    EXPECT_FALSE(TerminalPaste::recognise(QStringLiteral("text"), {QStringLiteral("konsole")}));
    // No accessibility: the program's names alone.
    EXPECT_EQ(TerminalPaste::recognise(std::nullopt, {QStringLiteral("XTerm")})->keys,
              PasteKeys::shiftInsert);
    EXPECT_FALSE(TerminalPaste::recognise(std::nullopt, {QStringLiteral("mousepad")}));
}

// The screen with the cursor at the end of `beforeCursor`.
TerminalScreen screen(const QString &beforeCursor, const QString &after = {}) {
    return TerminalScreen::withCursorAfter(beforeCursor, after);
}

bool shows(const QString &text, const TerminalScreen &before, const TerminalScreen &now) {
    return TerminalPaste::showsPaste(text, before, now);
}

TEST(TerminalRulesTest, OnlyTheDictatedTextAtTheCursorIsAPaste) {
    const QString text = QStringLiteral("明天上午10点评审代码。");
    const QString prompt = QStringLiteral("ls\nfile.txt\n$ echo 会议改到");
    EXPECT_TRUE(shows(text, screen(prompt), screen(prompt + text)));
    // Wrapped at the screen's edge; lines of the dictation.
    EXPECT_TRUE(
        shows(text, screen(prompt), screen(prompt + QStringLiteral("明天上午10\n点评审代码。"))));
    EXPECT_TRUE(shows(QStringLiteral("第一行\n第二行"), screen(prompt),
                      screen(prompt + QStringLiteral("第一行\n第二行"))));
    // vim's "insert the next key literally".
    EXPECT_FALSE(shows(text, screen(QStringLiteral("abc")), screen(QStringLiteral("abc^"))));
    // A pager's page down, and a redraw.
    EXPECT_FALSE(shows(text, screen(prompt), screen(QStringLiteral("line 40\nline 41\n:"))));
    EXPECT_FALSE(shows(text, screen(prompt), screen(prompt)));
    // The shell printed its half-typed line again after the text.
    EXPECT_TRUE(
        shows(text, screen(prompt, QStringLiteral("\n")),
              screen(prompt + text + QStringLiteral(" echo 会议改到"), QStringLiteral("\n"))));
    // Text taken away before it is none, whatever follows.
    EXPECT_FALSE(shows(text, screen(prompt, QStringLiteral("\n")),
                       screen(QStringLiteral("ls\nfile.txt\n$ ") + text + QStringLiteral(" x"),
                              QStringLiteral("\n"))));
    // vim in normal mode: its cursor on the last character taken, its
    // ruler redrawn below.
    const QString vimLine = QStringLiteral("已有文字");
    EXPECT_TRUE(shows(text, screen(vimLine.chopped(1), QStringLiteral("字\n~\n  1,4  All")),
                      screen(vimLine + text.chopped(1), QStringLiteral("。\n~\n  1,24  All"))));
    EXPECT_FALSE(shows(text, screen(vimLine + text.chopped(1), QStringLiteral("。\n  1,24")),
                       screen(vimLine + text.chopped(1), QStringLiteral("。\n  1,25"))));
    // Its lines numbered, an empty one among them.
    const QString lines = QStringLiteral("第一行\n\n第二行");
    EXPECT_TRUE(shows(lines, screen(QStringLiteral("  1 已有文"), QStringLiteral("字\n~")),
                      screen(QStringLiteral("  1 已有文字第一行\n  2 \n  3 第二"),
                             QStringLiteral("行\n~\n  3,4  All"))));
    EXPECT_FALSE(shows(lines, screen(QStringLiteral("  1 已有文"), QStringLiteral("字\n~")),
                       screen(QStringLiteral("  1 已有文字第一行\n  2 \n  3 第"),
                              QStringLiteral("二\n~\n  3,4  All"))));
    // The same text already stood there before.
    EXPECT_FALSE(shows(text, screen(prompt + text), screen(prompt + text)));
    EXPECT_TRUE(shows(text, screen(prompt + text), screen(prompt + text + text)));
    EXPECT_EQ(screen(prompt).line, QStringLiteral("$ echo 会议改到"));
}

// A screen as Konsole shows it on the accessibility bus. Its offsets
// count cells, row after row, a wide character taking two; its text leaves
// out the break after a row that ends in a wide character; a read of cells
// gives the rows they span.
class CellScreen {
public:
    CellScreen(qint64 columns, QStringList rows)
        : m_columns(columns)
        , m_rows(std::move(rows)) {}

    void setCursor(qint64 row, qint64 column) {
        m_cursorRow = row;
        m_cursorColumn = column;
    }
    void setRow(qint64 row, const QString &text) { m_rows[row] = text; }
    // Typed or pasted at the cursor, which moves on past it.
    void insertAtCursor(const QString &text) {
        QString &row = m_rows[m_cursorRow];
        const qsizetype at = characterAt(row, m_cursorColumn);
        row.insert(at, text);
        m_cursorColumn += cells(text);
    }

    QString text() const {
        QString text;
        for (const QString &row : m_rows)
            text += row + (endsWide(row) ? QString() : QStringLiteral("\n"));
        return text + u'\n';
    }
    qint64 cursor() const { return m_cursorRow * m_columns + m_cursorColumn; }
    QString cellsText(AccessibilityRange range) const {
        QString text;
        const qint64 end = range.location + range.length;
        for (qint64 row = range.location / m_columns; row * m_columns < end; ++row) {
            const qint64 from = qMax<qint64>(range.location - row * m_columns, 0);
            const qint64 to = qMin<qint64>(end - row * m_columns, m_columns);
            const QString &shown = m_rows.value(row);
            text += shown.mid(characterAt(shown, from),
                              characterAt(shown, to) - characterAt(shown, from));
            if (row * m_columns + m_columns < end && !endsWide(shown))
                text += u'\n';
        }
        return text;
    }

    // Shows it as `screen`'s text, with its cursor and what a read of its
    // cells gives.
    void showOn(FakeAccessibilityElement &screen, std::shared_ptr<CellScreen> shown) {
        screen.set(ax::value, text());
        screen.set(ax::caret, AccessibilityRange{cursor(), 0});
        screen.set(ax::selectedTextRange, AccessibilityRange{cursor(), 0});
        screen.set(ax::characterCount, AccessibilityRange{0, m_columns * m_rows.size()});
        screen.set(ax::screenColumns, AccessibilityRange{0, m_columns});
        screen.answer(
            ax::stringForRange,
            [shown](const AccessibilityValue &parameter) -> std::optional<AccessibilityValue> {
                const auto *range = std::get_if<AccessibilityRange>(&parameter);
                if (!range)
                    return std::nullopt;
                return AccessibilityValue(shown->cellsText(*range));
            });
    }

private:
    static bool wide(QChar character) { return character.unicode() >= 0x2E80; }
    static qint64 cells(const QString &text) {
        qint64 count = 0;
        for (const QChar character : text)
            count += wide(character) ? 2 : 1;
        return count;
    }
    static bool endsWide(const QString &row) { return !row.isEmpty() && wide(row.back()); }
    // The character that starts at or after cell `cell` of `row`.
    static qsizetype characterAt(const QString &row, qint64 cell) {
        qint64 at = 0;
        for (qsizetype index = 0; index < row.size(); ++index) {
            if (at >= cell)
                return index;
            at += wide(row[index]) ? 2 : 1;
        }
        return row.size();
    }

    qint64 m_columns;
    QStringList m_rows;
    qint64 m_cursorRow = 0;
    qint64 m_cursorColumn = 0;
};

// Time that passes only when the insertion waits.
struct FakeTime {
    double now = 0;
};

QCoro::Task<void> fakeSleep(std::shared_ptr<FakeTime> time, double seconds) {
    co_await sleepFor(0.0005, CancelToken());
    time->now += seconds;
}

class TerminalInsertionTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        // The terminal (42) runs a shell at its prompt unless a test says
        // otherwise.
        processes.add(42, QStringLiteral("terminal"), 1, 42, -1, {}, 0);
        processes.add(43, QStringLiteral("bash"), 42, 43, 43, QStringLiteral("/usr/bin/bash"));
        screen->set(ax::role, QStringLiteral("terminal"));
        screen->setProcessIdentifier(42);
        show(QStringLiteral("$ ls\nnotes.txt\n$ echo 会议改到"));
        app->set(ax::focusedUIElement, AccessibilityElementRef(screen));
        accessibility->setApplication(42, app);
        clipboard->copyFromElsewhere(QStringLiteral("old"));
        primary->copyFromElsewhere(QStringLiteral("selected"));
        clipboard->setSeesReads(true);
        primary->setSeesReads(true);
        service = std::make_unique<FocusedInputInsertionService>(
            accessibility, clipboard, keys,
            [time = time](double seconds, CancelToken) { return fakeSleep(time, seconds); },
            [time = time] { return time->now; }, DisplaySession{}, windows, nullptr, primary,
            processes.terminals());
    }

    void TearDown() override {
        service.reset();
        waitUntil([this] { return time.use_count() == 1; }, "the background work to end");
    }

    // The screen's text up to the cursor, which stands at its end.
    void show(const QString &beforeCursor) {
        screen->set(ax::value, beforeCursor);
        screen->set(ax::selectedTextRange, AccessibilityRange{beforeCursor.size(), 0});
        screen->set(ax::caret, AccessibilityRange{beforeCursor.size(), 0});
    }
    QString shown() const {
        return accessibilityValueAs<QString>(screen->attributeValue(ax::value)).value_or(QString());
    }

    // A terminal of the VTE kind: its paste keys paste the clipboard at the
    // cursor, Ctrl+V alone goes to the shell as a control character.
    void pasteLikeVte() {
        keys->onPaste = [this] {
            if (keys->pastedKeys().last() == PasteKeys::controlShiftV) {
                clipboard->readBy(42);
                show(shown() + clipboard->string().value_or(QString()));
            }
            return true;
        };
    }

    static ActiveInteractionContext context(const QString &bundleID) {
        ActiveInteractionContext context;
        context.appName = bundleID;
        context.bundleID = bundleID;
        context.processIdentifier = 42;
        return context;
    }

    InsertionResult insert(const QString &text, const QString &bundleID) {
        return runTask(service->insert(text, context(bundleID), {}));
    }

    // Lets the background restore run.
    bool clipboardBack() {
        return waitUntil([this] { return clipboard->string() == QStringLiteral("old"); },
                         "the clipboard to come back");
    }

    std::shared_ptr<FakeAccessibilityClient> accessibility =
        std::make_shared<FakeAccessibilityClient>();
    std::shared_ptr<FakeAccessibilityElement> app =
        FakeAccessibilityElement::create(QStringLiteral("app"));
    std::shared_ptr<FakeAccessibilityElement> screen =
        FakeAccessibilityElement::create(QStringLiteral("screen"));
    std::shared_ptr<InMemoryPasteboard> clipboard = std::make_shared<InMemoryPasteboard>();
    std::shared_ptr<InMemoryPasteboard> primary = std::make_shared<InMemoryPasteboard>();
    std::shared_ptr<RecordingKeySender> keys = std::make_shared<RecordingKeySender>();
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testing::FakeProcessTree processes;
    std::unique_ptr<FocusedInputInsertionService> service;
};

TEST_F(TerminalInsertionTest, AScreenShowingTheTextAtTheCursorIsAPasteOfItsOwnKeys) {
    pasteLikeVte();
    // A shell may run a line as its break arrives: the lines come joined.
    const QString text = QStringLiteral("明天上午10点评审代码。\n第二行");
    const QString pasted = QStringLiteral("明天上午10点评审代码。 第二行");
    EXPECT_EQ(insert(text, QStringLiteral("xfce4-terminal")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(keys->pastedKeys(), QList<PasteKeys>{PasteKeys::controlShiftV})
        << "one paste, and nothing typed after it";
    EXPECT_TRUE(shown().endsWith(QStringLiteral("$ echo 会议改到") + pasted))
        << shown().toStdString();
    EXPECT_EQ(shown().count(pasted), 1);
    // What the screen shows was pasted: the terminal has no more to ask,
    // and the user's copy is not kept waiting on its process.
    EXPECT_EQ(clipboard->string(), QStringLiteral("old"));
    EXPECT_EQ(primary->string(), QStringLiteral("selected")) << "PRIMARY untouched";
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=terminal-screen")});
}

// A terminal too busy to answer between the clipboard write and its keys
// (redrawing, or stopped a moment) has pasted nothing yet: its screen as
// read at the start tells the paste just as well.
TEST_F(TerminalInsertionTest, AScreenSilentJustBeforeTheKeysIsToldAgainstItsFirstRead) {
    const QString text = QStringLiteral("明天上午10点评审代码。");
    const QString before = shown();
    screen->onRead([this, text](const QString &attribute) {
        if (attribute == ax::value && keys->pastedKeys().isEmpty() && clipboard->string() == text)
            screen->remove(ax::value);
    });
    keys->onPaste = [this, before] {
        show(before + clipboard->readBy(42).value_or(QString()));
        return true;
    };
    EXPECT_EQ(insert(text, QStringLiteral("xfce4-terminal")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=terminal-screen")});
    EXPECT_EQ(clipboard->string(), QStringLiteral("old"));
}

// Only a program known to take typed text gets the paste: any other may
// take each letter as a command, and so may one that cannot be told.
TEST_F(TerminalInsertionTest,
       NoKeyGoesWhereWhatRunsTakesNoTextOrCannotBeToldAndTheNoticeSaysWhich) {
    pasteLikeVte();
    const QString named = QStringLiteral("终端正在运行 %1，未粘贴；文本已复制到剪贴板");
    const QString unknown =
        QStringLiteral("无法确定终端中正在运行的程序，未粘贴；文本已复制到剪贴板");
    const QString tabUnknown =
        QStringLiteral("无法确定终端中哪个标签页在前，未粘贴；文本已复制到剪贴板");
    // What the terminal's shell (43) runs in front, as its process group
    // (50) on its pseudo-terminal (34816).
    const auto shellRuns = [this](const QString &command) {
        processes.add(43, QStringLiteral("bash"), 42, 43, 50);
        processes.add(50, command, 43, 50, 50, {}, 34816, 43);
    };
    const auto atPrompt = [this] {
        for (const qint32 id : {44, 50, 51, 52, 60})
            processes.remove(id);
        processes.add(43, QStringLiteral("bash"), 42, 43, 43, QStringLiteral("/usr/bin/bash"));
    };
    struct Case {
        QString what;
        std::function<void()> arrange;
        QString notice;
    };
    const QList<Case> cases = {
        {QStringLiteral("tig"), [&] { shellRuns(QStringLiteral("tig")); },
         named.arg(QStringLiteral("tig"))},
        {QStringLiteral("sudo less"),
         [&] {
             // sudo in front, less on sudo's own pseudo-terminal.
             shellRuns(QStringLiteral("sudo"));
             processes.add(51, QStringLiteral("sudo"), 50, 51, 52, {}, 34817, 51);
             processes.add(52, QStringLiteral("less"), 51, 52, 52, {}, 34817, 51);
         },
         named.arg(QStringLiteral("less"))},
        // Which tab is in front cannot be told: less, which may run in a
        // tab the user does not see, is not named.
        {QStringLiteral("a second tab running less"),
         [&] {
             processes.add(43, QStringLiteral("bash"), 42, 43, 43);
             processes.add(44, QStringLiteral("bash"), 42, 44, 60, {}, 34817);
             processes.add(60, QStringLiteral("less"), 44, 60, 60, {}, 34817, 44);
         },
         tabUnknown},
        {QStringLiteral("screen"), [&] { shellRuns(QStringLiteral("screen")); }, unknown},
        {QStringLiteral("no pseudo-terminal"),
         [&] { processes.add(43, QStringLiteral("bash"), 1, 43, 43); }, unknown},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what.toStdString());
        atPrompt();
        each.arrange();
        clipboard->copyFromElsewhere(QStringLiteral("old"));
        const QString text = QStringLiteral("Review the queue, then save it.");
        EXPECT_EQ(insert(text, QStringLiteral("xfce4-terminal")),
                  InsertionResult::insertFailedCopiedToClipboard);
        EXPECT_EQ(keys->pasteCount(), 0);
        EXPECT_EQ(service->notice(), each.notice);
        EXPECT_EQ(clipboard->string(), text) << "the dictation stays for the user";
        EXPECT_EQ(shown(), QStringLiteral("$ ls\nnotes.txt\n$ echo 会议改到"));
    }

    // A shell again: pasted, and the notice of the last dictation is gone.
    atPrompt();
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("xfce4-terminal")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), std::nullopt);
}

// An editor in front takes the dictation's lines as text, never a
// control character the formatter left in it: an escape would end vim's
// insert mode and take the rest as commands.
TEST_F(TerminalInsertionTest, AnEditorGetsTheLinesButNoControlCharacter) {
    processes.add(43, QStringLiteral("bash"), 42, 43, 50);
    processes.add(50, QStringLiteral("vim"), 43, 50, 50, {}, 34816, 43);
    QStringList pasted;
    keys->onPaste = [this, &pasted] {
        pasted.append(clipboard->readBy(42).value_or(QString()));
        show(shown() + pasted.last());
        return true;
    };
    EXPECT_EQ(
        insert(QStringLiteral("第一行\n第二\u001b:q!\u0007行"), QStringLiteral("xfce4-terminal")),
        InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(pasted, QStringList{QStringLiteral("第一行\n第二:q!行")});
}

TEST_F(TerminalInsertionTest, AScreenChangeThatIsNotTheTextIsNoPaste) {
    // vim's "insert the next key literally", and a pager's page down.
    for (const QString &change : {QStringLiteral("^"), QStringLiteral("\nline 41\nline 42\n:")}) {
        show(QStringLiteral("$ vim notes.txt\nabc"));
        clipboard->copyFromElsewhere(QStringLiteral("old"));
        keys->onPaste = [this, change] {
            clipboard->readBy(42);
            show(shown() + change);
            return true;
        };
        EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("org.gnome.Terminal")),
                  InsertionResult::insertFailedCopiedToClipboard);
        EXPECT_EQ(clipboard->string(), QStringLiteral("你好")) << "left for the user to paste";
        EXPECT_EQ(shown(), QStringLiteral("$ vim notes.txt\nabc") + change);
    }
}

// The user copies something of their own while the terminal has not
// pasted: that copy stays, and the notice says the dictation is not on the
// clipboard, as it says on every other road.
TEST_F(TerminalInsertionTest, TheUsersNewCopyStaysAndIsSaidWhereTheTerminalDidNotPaste) {
    const QString before = QStringLiteral("$ vim notes.txt\nabc");
    const QString newCopy = QStringLiteral("我新复制的");
    struct Case {
        QString what;
        QString terminal;
        // What the terminal does with its keys, besides the user's copy.
        std::function<void()> onKeys;
    };
    const QList<Case> cases = {
        {QStringLiteral("never asks for the text"), QStringLiteral("xfce4-terminal"), [] {}},
        {QStringLiteral("vim's insert the next key literally"), QStringLiteral("xfce4-terminal"),
         [this] { show(shown() + QStringLiteral("^")); }},
        {QStringLiteral("xterm, no screen to read"), QStringLiteral("XTerm"), [] {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what.toStdString());
        show(before);
        clipboard->copyFromElsewhere(QStringLiteral("old"));
        if (each.terminal == QStringLiteral("XTerm")) {
            app->remove(ax::focusedUIElement);
            windows->setFrontmost(
                RunningApplication{42, QStringLiteral("XTerm"), QStringLiteral("XTerm")});
        }
        keys->onPaste = [this, &each, &newCopy] {
            clipboard->copyFromElsewhere(newCopy);
            each.onKeys();
            return true;
        };
        EXPECT_EQ(insert(QStringLiteral("你好"), each.terminal),
                  InsertionResult::insertFailedClipboardChanged)
            << logLines(QStringLiteral("insert.result")).join(u'\n').toStdString();
        testing::processEventsFor(std::chrono::milliseconds(50));
        EXPECT_EQ(clipboard->string(), newCopy);
    }
}

// The program that copied what the clipboard held never answered before
// the paste: the terminal took the dictation, which stays on the clipboard
// in place of the user's copy, and the user is told so. The next paste,
// whose clipboard was read, says nothing of it.
TEST_F(TerminalInsertionTest, ALandingOverAClipboardNobodyCouldReadSaysTheUsersCopyIsGone) {
    pasteLikeVte();
    PasteboardItem unanswered;
    unanswered.representations = {
        {QStringLiteral("TARGETS"), std::nullopt, QStringLiteral("no answer from the owner")}};
    clipboard->setItems({unanswered});
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("xfce4-terminal")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), QStringLiteral("剪贴板原内容未能保存（复制它的程序没有响应），"
                                                "剪贴板上现为本次文本"));
    ASSERT_TRUE(waitUntil([this] { return !logLines(QStringLiteral("insert.restore")).isEmpty(); },
                          "the restore"));
    EXPECT_EQ(clipboard->string(), QStringLiteral("你好"));

    clipboard->copyFromElsewhere(QStringLiteral("old"));
    EXPECT_EQ(insert(QStringLiteral("再见"), QStringLiteral("xfce4-terminal")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), std::nullopt);
    EXPECT_TRUE(clipboardBack());
}

// A terminal stopped past the wait takes the paste after the report said
// it never would. The corrected report says the text landed only where the
// screen then shows it at the cursor: a redraw that took text away is no
// sign of it. Output drawn while it was stopped (a status line's clock)
// does not make the paste a failure past correcting.
TEST_F(TerminalInsertionTest, ALateTakeIsSeenOnlyWhereTheScreenShowsThePaste) {
    QList<InsertionResult> corrected;
    service->setLateResultHandler(
        [&corrected](InsertionResult result) { corrected.append(result); });
    const QString before = shown();
    const QString ticked = before + QStringLiteral("\n[12:01]");
    const auto takenLate = [&](const QString &screenMeanwhile, const QString &screenAfter) {
        corrected.clear();
        show(before);
        clipboard->copyFromElsewhere(QStringLiteral("old"));
        keys->onPaste = [this, screenMeanwhile] {
            show(screenMeanwhile);
            return true;
        };
        EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("xfce4-terminal")),
                  InsertionResult::insertFailedCopiedToClipboard);
        clipboard->readBy(42);
        show(screenAfter);
        EXPECT_TRUE(waitUntil([&] { return !corrected.isEmpty(); }, "the late paste to be heard"));
        EXPECT_TRUE(clipboardBack());
        return corrected.value(0, InsertionResult::insertFailedCopiedToClipboard);
    };
    // The shell took its half-typed line away.
    EXPECT_EQ(takenLate(before, QStringLiteral("$ ls\nnotes.txt\n$ ")),
              InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(takenLate(before, before + QStringLiteral("你好")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(takenLate(ticked, ticked + QStringLiteral("你好")),
              InsertionResult::pastedFromClipboard);
}

// A shell not reading its input yet: the terminal's line discipline echoes
// the paste as it came, its brackets and all, until the shell takes it.
// The terminal took the text; nothing on screen says where it went.
TEST_F(TerminalInsertionTest, APasteEchoedBeforeTheShellReadsItIsTakenUnchecked) {
    keys->onPaste = [this] {
        const QString text = clipboard->readBy(42).value_or(QString());
        show(shown() + QStringLiteral("^[[200~") + text + QStringLiteral("^[[201~"));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("明天上午"), QStringLiteral("xfce4-terminal")),
              InsertionResult::pastedNeedsAttention);
    EXPECT_TRUE(clipboardBack());
    EXPECT_EQ(
        logLines(QStringLiteral("insert.result")),
        QStringList{QStringLiteral("result=pastedNeedsAttention | path=terminal-taken-unseen")});
}

TEST_F(TerminalInsertionTest, AScreenThatNeverShowsATakenPasteIsReadBrieflyAndNoFailure) {
    // A program that took the text and draws nothing of it: where it went
    // cannot be seen, and the next dictation waits while the screen is read.
    keys->onPaste = [this] {
        clipboard->readBy(42);
        return true;
    };
    const double start = time->now;
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("xfce4-terminal")),
              InsertionResult::pastedNeedsAttention);
    EXPECT_LT(time->now - start, TerminalPaste::pasteWait);
    EXPECT_TRUE(clipboardBack());
}

TEST_F(TerminalInsertionTest, KonsoleShowsThePasteAtItsCursorAfterWideCharacters) {
    // vim in insert mode at the end of a line of wide characters, its
    // ruler showing where the cursor stands.
    auto konsole = std::make_shared<CellScreen>(
        40, QStringList{QStringLiteral("已有文字"), QStringLiteral("~"), QStringLiteral("~"),
                        QStringLiteral("-- INSERT --                  1,13-9")});
    konsole->setCursor(0, 8);
    konsole->showOn(*screen, konsole);
    keys->onPaste = [this, konsole] {
        if (keys->pastedKeys().last() == PasteKeys::controlShiftV) {
            clipboard->readBy(42);
            konsole->insertAtCursor(clipboard->string().value_or(QString()));
            konsole->setRow(3, QStringLiteral("-- INSERT --                  1,38-26"));
            konsole->showOn(*screen, konsole);
        }
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("今天下午3点开会。"), QStringLiteral("org.kde.konsole")),
              InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(keys->pastedKeys(), QList<PasteKeys>{PasteKeys::controlShiftV});
    EXPECT_TRUE(clipboardBack());
}

TEST_F(TerminalInsertionTest, KonsolesCursorLineIsTheOnlyContextAfterWideCharacters) {
    // Output that ends in wide characters runs into the prompt below it in
    // Konsole's text.
    auto konsole = std::make_shared<CellScreen>(
        40, QStringList{QStringLiteral("$ echo 半截命令"), QStringLiteral("半截命令"),
                        QStringLiteral("$ echo 半截命令 ab"), QString()});
    konsole->setCursor(2, 17);
    konsole->showOn(*screen, konsole);
    const FocusedElementContext context =
        FocusedElementReader::captureFocusedElementContext(*accessibility, 42);
    EXPECT_EQ(context.surroundingTextBeforeCursor.value_or(QStringLiteral("<nil>")),
              QStringLiteral("$ echo 半截命令 a"));
    EXPECT_EQ(context.surroundingTextAfterCursor.value_or(QString()), QString());

    // Where the cursor stands at the start of its row.
    konsole->setCursor(3, 0);
    konsole->showOn(*screen, konsole);
    EXPECT_EQ(FocusedElementReader::captureFocusedElementContext(*accessibility, 42)
                  .surroundingTextBeforeCursor.value_or(QString()),
              QString());

    // Nor is the row above the text before the cursor when the paste is
    // fitted to it: a line typed into cat and ended with Return is no
    // beginning of the dictation already there.
    konsole->setRow(0, QStringLiteral("$ cat >> notes.txt"));
    konsole->setRow(1, QStringLiteral("明天上午"));
    konsole->setRow(2, QString());
    konsole->setCursor(2, 0);
    konsole->showOn(*screen, konsole);
    QString pasted;
    keys->onPaste = [this, konsole, &pasted] {
        pasted = clipboard->readBy(42).value_or(QString());
        konsole->insertAtCursor(pasted);
        konsole->showOn(*screen, konsole);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("明天上午十点开会。"), QStringLiteral("org.kde.konsole")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pasted, QStringLiteral("明天上午十点开会。"));
}

TEST_F(TerminalInsertionTest, XtermIsPastedFromPrimaryAndBelievedOnceItTookTheText) {
    // xterm shows nothing on the accessibility bus.
    app->remove(ax::focusedUIElement);
    windows->setFrontmost(RunningApplication{42, QStringLiteral("XTerm"), QStringLiteral("XTerm")});
    std::optional<QString> pasted;
    keys->onPaste = [this, &pasted] {
        if (keys->pastedKeys().last() == PasteKeys::shiftInsert)
            pasted = primary->readBy(42);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("XTerm")),
              InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(keys->pastedKeys(), QList<PasteKeys>{PasteKeys::shiftInsert});
    EXPECT_EQ(pasted, QStringLiteral("你好"));
    EXPECT_TRUE(clipboardBack());
    EXPECT_TRUE(waitUntil([this] { return primary->string() == QStringLiteral("selected"); },
                          "PRIMARY to come back"));
}

// Beside a clipboard manager that keeps CLIPBOARD and PRIMARY alike: right
// after a write of ours to one, it copies it onto the other and, where
// `takesOver`, takes the written one over too, holding the text itself;
// it copies `copies` writes at most.
class SynchronisedSelection final : public Pasteboard {
public:
    SynchronisedSelection(std::shared_ptr<InMemoryPasteboard> own,
                          std::shared_ptr<InMemoryPasteboard> other, bool takesOver = true,
                          int copies = 100)
        : m_own(std::move(own))
        , m_other(std::move(other))
        , m_takesOver(takesOver)
        , m_copies(copies) {}

    QCoro::Task<QList<PasteboardItem>> pasteboardItems() override {
        return m_own->pasteboardItems();
    }
    qint64 changeCount() override { return m_own->changeCount(); }
    void clearContents() override { m_own->clearContents(); }
    bool writeObjects(const QList<PasteboardItem> &items) override {
        if (!m_own->writeObjects(items))
            return false;
        if (m_copies-- <= 0)
            return true;
        const QString text = m_own->string().value_or(QString());
        m_other->copyFromElsewhere(text, manager);
        if (m_takesOver)
            m_own->copyFromElsewhere(text, manager);
        return true;
    }
    bool seesReads() override { return m_own->seesReads(); }
    QList<PasteboardRead> readsOfLastWrite() override { return m_own->readsOfLastWrite(); }
    std::optional<qint32> ownerProcess() override { return m_own->ownerProcess(); }

    // A process no machine has: what it is named cannot be looked up.
    static constexpr qint32 manager = 4194288;

private:
    std::shared_ptr<InMemoryPasteboard> m_own;
    std::shared_ptr<InMemoryPasteboard> m_other;
    bool m_takesOver;
    int m_copies;
};

// xterm pastes PRIMARY, which the manager holds with our text by the time
// the keys go: xterm reads it from the manager, and its take never reaches
// us. The paste counts, unconfirmed, never a failure; the manager's copy
// of the clipboard is no copy of the user's. Both selections were read
// before either was written, and come back once the whole wait passed.
TEST_F(TerminalInsertionTest, XtermBesideAManagerThatKeepsTheSelectionsAlikeIsPastedUnconfirmed) {
    app->remove(ax::focusedUIElement);
    windows->setFrontmost(RunningApplication{42, QStringLiteral("XTerm"), QStringLiteral("XTerm")});
    // The manager has kept the two alike: both hold the user's copy.
    primary->copyFromElsewhere(QStringLiteral("old"), SynchronisedSelection::manager);
    service = std::make_unique<FocusedInputInsertionService>(
        accessibility, std::make_shared<SynchronisedSelection>(clipboard, primary), keys,
        [time = time](double seconds, CancelToken) { return fakeSleep(time, seconds); },
        [time = time] { return time->now; }, DisplaySession{}, windows, nullptr,
        std::make_shared<SynchronisedSelection>(primary, clipboard), processes.terminals());
    std::optional<QString> pasted;
    keys->onPaste = [this, &pasted] {
        pasted = primary->readBy(42);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("XTerm")),
              InsertionResult::pastedNeedsAttention)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(pasted, QStringLiteral("你好"));
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{QStringLiteral("result=pastedNeedsAttention | reason=terminal-unseen")});
    EXPECT_TRUE(clipboardBack()) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([this] { return primary->string() == QStringLiteral("old"); },
                          "PRIMARY to come back"));
    EXPECT_GE(time->now, TerminalPaste::pasteWait) << "not before a take could no longer come";
}

// The manager copies the dictation onto PRIMARY the moment it reaches the
// clipboard: PRIMARY read after that would keep the dictation as the
// user's selection. Both are read before either is written, and the
// user's selection comes back.
TEST_F(TerminalInsertionTest, XtermsSelectionIsReadBeforeTheClipboardIsWritten) {
    app->remove(ax::focusedUIElement);
    windows->setFrontmost(RunningApplication{42, QStringLiteral("XTerm"), QStringLiteral("XTerm")});
    service = std::make_unique<FocusedInputInsertionService>(
        accessibility, std::make_shared<SynchronisedSelection>(clipboard, primary, false, 1), keys,
        [time = time](double seconds, CancelToken) { return fakeSleep(time, seconds); },
        [time = time] { return time->now; }, DisplaySession{}, windows, nullptr, primary,
        processes.terminals());
    keys->onPaste = [this] {
        primary->readBy(42);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("XTerm")),
              InsertionResult::pastedNeedsAttention)
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(clipboardBack());
    EXPECT_TRUE(waitUntil([this] { return primary->string() == QStringLiteral("selected"); },
                          "the user's selection to come back"))
        << primary->string().value_or(QString()).toStdString();
}

TEST_F(TerminalInsertionTest, XtermThatNeverAskedForTheTextLeavesItForTheUser) {
    app->remove(ax::focusedUIElement);
    windows->setFrontmost(RunningApplication{42, QStringLiteral("XTerm"), QStringLiteral("XTerm")});
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("XTerm")),
              InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(keys->pastedKeys(), QList<PasteKeys>{PasteKeys::shiftInsert});
    EXPECT_EQ(clipboard->string(), QStringLiteral("你好"));
    EXPECT_EQ(primary->string(), QStringLiteral("你好"));
}

TEST_F(TerminalInsertionTest, NoKeyGoesOutWhenAnotherWindowCameInFront) {
    pasteLikeVte();
    // The user went on to another program while the dictation was on its
    // way.
    windows->setFrontmost(
        RunningApplication{77, QStringLiteral("Mousepad"), QStringLiteral("org.xfce.mousepad")});
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("xfce4-terminal")),
              InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_EQ(clipboard->string(), QStringLiteral("你好"));
    EXPECT_EQ(service->notice(), QStringLiteral("前台窗口已换，未粘贴；文本已复制到剪贴板"));

    // Back in front: pasted, and the notice of the last insertion is gone.
    windows->setFrontmost(
        RunningApplication{42, QStringLiteral("xfce4-terminal"), QStringLiteral("xfce4-terminal")});
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("xfce4-terminal")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), std::nullopt);
}

TEST_F(TerminalInsertionTest, AProgramHoldingAPseudoTerminalIsATerminalWhateverItsName) {
    // A terminal no table names and no accessibility shows (this process,
    // with the terminal side of a pseudo-terminal open, stands in for it).
    const int terminalSide = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalSide, 0);
    ActiveInteractionContext ghost = context(QStringLiteral("org.example.Ghostterm"));
    ghost.processIdentifier = qint32(QCoreApplication::applicationPid());
    processes.add(ghost.processIdentifier, QStringLiteral("ghostterm"), 1, ghost.processIdentifier,
                  -1, {}, 0);
    processes.opens(ghost.processIdentifier, terminalSide, QStringLiteral("/dev/ptmx"));
    const InsertionResult result = runTask(service->insert(QStringLiteral("你好"), ghost, {}));
    ::close(terminalSide);
    EXPECT_EQ(result, InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(keys->pasteCount(), 0) << "no bare Ctrl+V";
    EXPECT_EQ(clipboard->string(), QStringLiteral("你好"));
}

TEST_F(TerminalInsertionTest, ATerminalThatShowsNothingOnTheBusIsNotAskedAgainForItsField) {
    // Each look again would hold the paste back for nothing: such a
    // terminal never shows a field.
    const int terminalSide = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalSide, 0);
    ActiveInteractionContext ghost = context(QStringLiteral("org.example.Ghostterm"));
    ghost.processIdentifier = qint32(QCoreApplication::applicationPid());
    processes.add(ghost.processIdentifier, QStringLiteral("ghostterm"), 1, ghost.processIdentifier,
                  -1, {}, 0);
    processes.opens(ghost.processIdentifier, terminalSide, QStringLiteral("/dev/ptmx"));
    const long holders = accessibility.use_count();
    runTask(service->insert(QStringLiteral("你好"), ghost, {}));
    EXPECT_LT(time->now, FocusedInputInsertionService::liveContextRetryDelay);
    // The bus's client outlives every question put to it: a look that let
    // go of it once too often left the accessibility thread asking a
    // client already gone, on the fourth dictation into such a terminal.
    for (int dictation = 2; dictation <= 4; ++dictation)
        runTask(service->insert(QStringLiteral("你好"), ghost, {}));
    ::close(terminalSide);
    EXPECT_EQ(accessibility.use_count(), holders);
}

TEST_F(TerminalInsertionTest, ATerminalWhosePasteKeysAreUnknownGetsNoKeyAtAll) {
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("org.example.MyTerm")),
              InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_EQ(clipboard->string(), QStringLiteral("你好"));
    EXPECT_EQ(shown(), QStringLiteral("$ ls\nnotes.txt\n$ echo 会议改到"));
}

// A native terminal window of a Wayland session: its keys go out on the
// keyboard the desktop lends, and never as a write over accessibility,
// which a terminal would take as typed.
class TerminalOnWaylandTest : public TerminalInsertionTest {
protected:
    void SetUp() override {
        TerminalInsertionTest::SetUp();
        desktopKeys->onPaste = [this] {
            if (desktopKeys->pastedKeys().last() == PasteKeys::controlShiftV) {
                clipboard->readBy(std::nullopt);
                show(shown() + clipboard->string().value_or(QString()));
            }
            return true;
        };
        access = std::make_shared<RemoteDesktopKeyboardAccess>(
            store, desktopKeys, std::make_shared<InMemorySecretStore>(), answerLimit.sleeper());
        service = std::make_unique<FocusedInputInsertionService>(
            accessibility, clipboard, keys,
            [time = time](double seconds, CancelToken) { return fakeSleep(time, seconds); },
            [time = time] { return time->now; }, DisplaySession{true}, windows, access, primary,
            processes.terminals());
    }

    void TearDown() override {
        TerminalInsertionTest::TearDown();
        access.reset();
    }

    InMemoryDefaultsStore defaults;
    AppConfigurationStore store{defaults, AppConfigurationStore::Environment()};
    std::shared_ptr<RecordingRemoteDesktopKeyboard> desktopKeys =
        std::make_shared<RecordingRemoteDesktopKeyboard>();
    testing::ManualSleeper answerLimit;
    std::shared_ptr<RemoteDesktopKeyboardAccess> access;
};

TEST_F(TerminalOnWaylandTest, ANativeTerminalWithoutALentKeyboardGetsNothingTyped) {
    // Nothing lent: no key, no write into the screen, the text left.
    desktopKeys->answerWith(RemoteDesktopKeyboardError::Kind::refused);
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("org.kde.konsole")),
              InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(shown(), QStringLiteral("$ ls\nnotes.txt\n$ echo 会议改到"));
    EXPECT_EQ(keys->pasteCount() + desktopKeys->pasteCount(), 0);
    EXPECT_EQ(clipboard->string(), QStringLiteral("你好"));
}

// The dictation went onto the clipboard ahead of its insertion, and the
// user copied something since; then the terminal runs a program that gets
// no keys: the user's copy stays, and the notice says so.
TEST_F(TerminalOnWaylandTest, ACopyMadeAfterTheTextWentAheadStaysWhereTheTerminalIsRefused) {
    access->requestIfNeeded();
    ASSERT_TRUE(
        waitUntil([this] { return access->state() == RemoteDesktopKeyboardAccess::State::granted; },
                  "the desktop's keyboard"));
    processes.add(43, QStringLiteral("bash"), 42, 43, 50);
    processes.add(50, QStringLiteral("tig"), 43, 50, 50, {}, 34816, 43);
    std::unique_ptr<ClipboardHeadStart> ahead =
        runTask(service->startClipboardHeadStart(QStringLiteral("你好")));
    ASSERT_TRUE(ahead);
    clipboard->copyFromElsewhere(QStringLiteral("我新复制的"));
    EXPECT_EQ(
        runTask(service->insert(QStringLiteral("你好"), context(QStringLiteral("org.kde.konsole")),
                                {}, std::move(ahead))),
        InsertionResult::insertFailedClipboardChanged);
    EXPECT_EQ(keys->pasteCount() + desktopKeys->pasteCount(), 0);
    testing::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(clipboard->string(), QStringLiteral("我新复制的"));
}

TEST_F(TerminalOnWaylandTest, ANativeTerminalIsPastedIntoWithItsKeysOnTheLentKeyboard) {
    access->requestIfNeeded();
    ASSERT_TRUE(
        waitUntil([this] { return access->state() == RemoteDesktopKeyboardAccess::State::granted; },
                  "the desktop's keyboard"));
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("org.kde.konsole")),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(desktopKeys->pastedKeys(), QList<PasteKeys>{PasteKeys::controlShiftV});
    EXPECT_EQ(keys->pasteCount(), 0) << "nothing through the X server";
    EXPECT_EQ(shown(), QStringLiteral("$ ls\nnotes.txt\n$ echo 会议改到你好"));
    EXPECT_TRUE(clipboardBack());
}

// On the lent keyboard any read counts as the take, whoever made it: a
// clipboard manager copying the new clipboard at once is no sign the
// terminal pasted, and the screen is watched the whole wait for a paste a
// busy terminal shows late.
TEST_F(TerminalOnWaylandTest, AManagersReadRightAfterTheKeysIsNoTakeTheScreenStopsFor) {
    access->requestIfNeeded();
    ASSERT_TRUE(
        waitUntil([this] { return access->state() == RemoteDesktopKeyboardAccess::State::granted; },
                  "the desktop's keyboard"));
    std::optional<double> keysAt;
    desktopKeys->onPaste = [this, &keysAt] {
        clipboard->readBy(std::nullopt);
        keysAt = time->now;
        return true;
    };
    const QString before = shown();
    bool pasted = false;
    screen->onRead([this, &keysAt, &pasted, before](const QString &attribute) {
        if (attribute != ax::value || pasted || !keysAt ||
            time->now - *keysAt < TerminalPaste::shownAfterTaken + 0.5)
            return;
        pasted = true;
        show(before + QStringLiteral("你好"));
    });
    EXPECT_EQ(insert(QStringLiteral("你好"), QStringLiteral("org.kde.konsole")),
              InsertionResult::pastedFromClipboard)
        << logLines(QStringLiteral("insert.result")).join(u'\n').toStdString();
    screen->onRead({});
    EXPECT_TRUE(clipboardBack());
}

// The dictation went onto the clipboard ahead, and comes to nothing on a
// shell's one line (only a line break): nothing is pasted, and the user's
// clipboard comes back; where it could not be read before, the user hears
// that their copy is gone.
TEST_F(TerminalOnWaylandTest, ADictationThatComesToNothingOnTheLineGivesTheClipboardBack) {
    access->requestIfNeeded();
    ASSERT_TRUE(
        waitUntil([this] { return access->state() == RemoteDesktopKeyboardAccess::State::granted; },
                  "the desktop's keyboard"));
    std::unique_ptr<ClipboardHeadStart> ahead =
        runTask(service->startClipboardHeadStart(QStringLiteral("\n")));
    ASSERT_TRUE(ahead);
    EXPECT_EQ(
        runTask(service->insert(QStringLiteral("\n"), context(QStringLiteral("org.kde.konsole")),
                                {}, std::move(ahead))),
        InsertionResult::insertedDirectly);
    EXPECT_EQ(keys->pasteCount() + desktopKeys->pasteCount(), 0);
    EXPECT_TRUE(clipboardBack());
    EXPECT_EQ(service->notice(), std::nullopt);

    PasteboardItem unanswered;
    unanswered.representations = {
        {QStringLiteral("TARGETS"), std::nullopt, QStringLiteral("no answer from the owner")}};
    // A clipboard whose owner never answers gets no text ahead, which
    // could not be given back: untouched, nothing to tell.
    clipboard->setItems({unanswered});
    const int writes = clipboard->writeCount();
    ahead = runTask(service->startClipboardHeadStart(QStringLiteral("\n")));
    EXPECT_FALSE(ahead);
    EXPECT_EQ(
        runTask(service->insert(QStringLiteral("\n"), context(QStringLiteral("org.kde.konsole")),
                                {}, std::move(ahead))),
        InsertionResult::insertedDirectly);
    EXPECT_EQ(service->notice(), std::nullopt);
    EXPECT_EQ(clipboard->writeCount(), writes);
}

} // namespace
} // namespace tovalit
