#pragma once

#include "models/active_interaction_context.h"
#include "models/insertion_result.h"
#include "platform/display_session.h"
#include "platform/paste_keys.h"
#include "services/context/terminal_screen.h"
#include "services/text_injection/clipboard_head_start.h"
#include "services/text_injection/focused_input_context.h"
#include "services/text_injection/paste_verdict.h"
#include "services/text_injection/pasteboard_snapshot.h"
#include "services/text_injection/terminal_foreground.h"
#include "support/cancel_token.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;
class DesktopKeyboardPaste;
class KeySender;
class Pasteboard;
class WindowSystem;

// A terminal, and how it pastes.
struct Terminal {
    // As the user knows it: for the log and the notice.
    QString name;
    // Nothing for a terminal whose paste keys we do not know: a key it
    // does not take goes to the program running in it.
    std::optional<PasteKeys> keys;
    // Its paste key pastes the PRIMARY selection, not the clipboard.
    bool pastesPrimary = false;

    bool operator==(const Terminal &) const = default;
};

// Delivers a dictation into a terminal. A terminal gives Ctrl+V to the
// program running in it (a shell's "insert the next key literally", vim's
// too, a pager's page down): the text goes in only through the terminal's
// own paste. Nothing is typed key by key, and no other key is sent.
//
// What runs in front on the terminal decides what it is given. Only a
// program known to take typed text (a shell, an interpreter at its prompt,
// an editor) gets the paste; anything else may take every key as a command
// (less's `v` opens the user's file in an editor), and where what runs
// there cannot be told, nothing goes either. A shell runs a line the
// moment its line break arrives unless it brackets the paste, which cannot
// be seen from outside: the lines of a dictation reach anything but an
// editor joined into one.
//
// The paste counts where the terminal's screen shows the dictated text
// right before its cursor; a screen that changed otherwise was not pasted
// into. Where the screen cannot be read, the terminal asking for the text
// tells that it pasted it. The user's clipboard (and PRIMARY, where the
// terminal pastes that) comes back once the terminal took the text and
// its process ran on after its last request: one that asks twice in one
// paste and is stopped in between would paste the user's own. A paste
// that did not happen leaves the text there for the user, unless the user
// copied something since.
//
// GUI thread only.
class TerminalPaste {
public:
    struct Platform {
        std::shared_ptr<AccessibilityClient> accessibility;
        std::shared_ptr<Pasteboard> clipboard;
        // May be null: no terminal that pastes PRIMARY is pasted into.
        std::shared_ptr<Pasteboard> primary;
        std::shared_ptr<KeySender> keySender;
        // The keyboard a Wayland desktop lends; not owned.
        DesktopKeyboardPaste *desktopKeyboard = nullptr;
        Sleeper sleeper;
        MonotonicClock clock;
        DisplaySession displaySession;
        std::shared_ptr<WindowSystem> windowSystem;
        PseudoTerminals pseudoTerminals;
    };

    // What one delivery into a terminal starts from.
    struct Target {
        Terminal terminal;
        // The terminal's screen, where the accessibility bus shows it.
        std::optional<FocusedInputContext> screen;
        std::optional<ActiveInteractionContext> interaction;
        // The process of the X server's active window in a Wayland
        // session, where there is one.
        std::optional<qint32> activeXWindowProcess;
        // Hears what a paste reported not taken came to when the terminal
        // takes it later; may be empty.
        PasteVerdict::LateReport onLateResult;
    };

    explicit TerminalPaste(Platform platform);

    // The terminal a program of that name (window class, application id,
    // desktop entry or executable) is; nothing for any other program.
    static std::optional<Terminal> terminalNamed(const QString &identifier);
    // The terminal the focused element is: by the accessibility role of
    // its screen ("terminal"), or without one by the program's names.
    // `role` is that of the element that takes the text, where one was
    // found; an element of another role is no terminal's screen.
    static std::optional<Terminal> recognise(const std::optional<QString> &role,
                                             const QStringList &programNames);
    // Whether the screen, read before the paste and now, shows `text`
    // pasted right before the cursor: the text before the cursor (or up to
    // and with the cursor's cell) ends with it, an editor's line numbers
    // between its lines aside, or the one change between the two screens
    // begins with the text put in where blanks stood. Line breaks and
    // blanks do not count: a terminal wraps long lines, pads them, and
    // draws a pasted line break as it likes.
    static bool showsPaste(const QString &text, const TerminalScreen &before,
                           const TerminalScreen &now);
    // Whether the screen shows the paste of `text` echoed before what runs
    // in the terminal read it, markers and all.
    static bool showsUnreadPaste(const QString &text, const TerminalScreen &now);
    // The text with its lines joined by a blank, for a program that may run
    // a line as its break arrives; control characters go the same way.
    static QString onOneLine(const QString &text);

    // The terminal the focused program is, if it is one.
    QCoro::Task<std::optional<Terminal>>
    focusedTerminal(std::optional<FocusedInputContext> live,
                    std::optional<ActiveInteractionContext> interaction);

    // Whether the process is a terminal that shows nothing on the
    // accessibility bus (xterm, kitty): its screen is not worth asking for
    // again.
    QCoro::Task<bool> showsNoScreen(qint32 processID);

    // `headStart`, when it still holds the text, has the user's clipboard
    // already.
    QCoro::Task<InsertionResult> deliver(QString text, Target target,
                                         std::unique_ptr<ClipboardHeadStart> headStart,
                                         CancelToken lifetime);
    // What the user is told of the last delivery where its result's own
    // message would not say why nothing was pasted.
    std::optional<QString> notice() const { return m_notice; }

    // How long the screen is read for the paste: a busy terminal shows it
    // late, and one that never asked for the text by then never pastes.
    static constexpr double pasteWait = 4.0;
    static constexpr double screenReadInterval = 0.12;
    // Once the terminal took the text, how long its screen is still read:
    // a program that shows it nowhere (a full-screen one) is not waited on
    // for the whole wait, while the next dictation waits behind this one.
    static constexpr double shownAfterTaken = 2.0;
    static constexpr double keyDelay = 0.06;

private:
    struct Paste {
        QString text;
        Target target;
        // The screen as the insertion began, and just before the keys.
        std::optional<TerminalScreen> screenAtStart;
        std::optional<TerminalScreen> screenBefore;
        bool onDesktopKeyboard = false;
        // The user's selections, who took the paste, and what is reported.
        PasteVerdict verdict;
    };

    // deliver(), its verdict made.
    QCoro::Task<InsertionResult> pasteInto(Paste paste, QString text, Target target,
                                           std::unique_ptr<ClipboardHeadStart> headStart,
                                           CancelToken lifetime);
    // The steps of pasteInto().
    // The text as it goes in where the terminal's screen shows the caret.
    QCoro::Task<void> prepare(Paste &paste, QString text, Target target);
    // Preparing the text left nothing to paste.
    InsertionResult nothingToPaste(Paste &paste, ClipboardHeadStart *headStart) const;
    // What runs in the terminal, in front of its shell.
    QCoro::Task<TerminalForeground> frontOf(std::optional<qint32> terminalID);
    // Where no paste keys of ours reach the terminal, the text left on the
    // clipboard for the user; nothing where they do (on the keyboard the
    // desktop lends, which the paste then goes by).
    QCoro::Task<std::optional<InsertionResult>> leftWithoutKeys(Paste &paste,
                                                                ClipboardHeadStart *headStart);
    // The screen read, and the keys out once the selections hold the text;
    // a result where they never went.
    QCoro::Task<std::optional<InsertionResult>>
    sendKeys(Paste &paste, std::optional<qint32> terminalID, CancelToken lifetime);
    // What came of the keys: seen on the screen, or told by the terminal's
    // asking for the text.
    QCoro::Task<InsertionResult> confirm(Paste paste);
    // Coroutine bodies build no temporaries in a conditional expression:
    // GCC 12 destroys them wrongly there. Such values are made in plain
    // functions.
    QString preparedText(const QString &text, const Target &target,
                         const std::optional<TerminalScreen> &shown) const;
    // The selection the terminal pastes.
    std::shared_ptr<Pasteboard> pastedSelection(const Paste &paste) const;
    // What a late take came to, seen on the screen where it can be read.
    PasteVerdict::LateLook screenLook(const Paste &paste) const;
    QCoro::Task<bool> keysReachTerminal(Target target);
    QCoro::Task<std::optional<qint32>> terminalProcess(Target target);
    QCoro::Task<bool> putOnSelections(Paste &paste, std::unique_ptr<ClipboardHeadStart> headStart);
    QCoro::Task<bool> pressKeys(PasteKeys keys, bool onDesktopKeyboard);
    QCoro::Task<std::optional<qint32>> processOf(std::optional<FocusedInputContext> screen);
    // Nothing when it cannot be read.
    QCoro::Task<std::optional<TerminalScreen>> screenText(AccessibilityElementRef screen);
    QCoro::Task<std::optional<QString>> roleOf(AccessibilityElementRef element);
    // Whether the screen showed the paste within the wait; nothing when it
    // could not be read.
    QCoro::Task<std::optional<bool>> screenShowsPaste(const Paste &paste);
    QCoro::Task<InsertionResult> confirmByRequest(Paste paste);
    // Before any key: the text stays on the clipboard for the user, unless
    // the user copied something over the text put there ahead.
    InsertionResult leaveOnClipboard(Paste &paste, const QString &reason,
                                     ClipboardHeadStart *headStart);
    // The same, and the notice says why.
    InsertionResult refuse(Paste &paste, const QString &reason, const QString &notice,
                           ClipboardHeadStart *headStart);
    // Before the keys went out, or where they could not be sent.
    InsertionResult failKeepingText(const Paste &paste, const QString &reason);
    // How far the terminal's process has got, from the process table.
    PasteReceipt::ProgressProbe progressProbe() const;

    Platform m_platform;
    std::optional<QString> m_notice;
};

} // namespace tovalit
