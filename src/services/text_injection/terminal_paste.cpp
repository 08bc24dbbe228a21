#include "services/text_injection/terminal_paste.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "platform/key_sender.h"
#include "platform/pasteboard.h"
#include "platform/window_system.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/desktop_keyboard_paste.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "services/text_injection/front_window.h"
#include "services/text_injection/insertion_preparation.h"
#include "services/text_injection/process_table.h"
#include "support/run_in_background.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tovalit {

namespace {

struct KnownTerminal {
    QStringList names;
    QString shownName;
    PasteKeys keys;
    bool pastesPrimary = false;
};

// Every name a terminal goes by: its window classes, application ids,
// desktop entries and executables, in lower case.
const QList<KnownTerminal> &knownTerminals() {
    static const QList<KnownTerminal> terminals = {
        {{QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"),
          QStringLiteral("org.gnome.terminal")},
         QStringLiteral("GNOME Terminal"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("kgx"), QStringLiteral("org.gnome.console")},
         QStringLiteral("GNOME Console"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("ptyxis"), QStringLiteral("org.gnome.ptyxis")},
         QStringLiteral("Ptyxis"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("xfce4-terminal")},
         QStringLiteral("xfce4-terminal"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("tilix"), QStringLiteral("com.gexperts.tilix")},
         QStringLiteral("Tilix"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("terminator")}, QStringLiteral("Terminator"), PasteKeys::controlShiftV},
        {{QStringLiteral("mate-terminal")},
         QStringLiteral("MATE Terminal"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("lxterminal")}, QStringLiteral("LXTerminal"), PasteKeys::controlShiftV},
        {{QStringLiteral("qterminal")}, QStringLiteral("QTerminal"), PasteKeys::controlShiftV},
        {{QStringLiteral("sakura")}, QStringLiteral("Sakura"), PasteKeys::controlShiftV},
        {{QStringLiteral("guake")}, QStringLiteral("Guake"), PasteKeys::controlShiftV},
        {{QStringLiteral("tilda")}, QStringLiteral("Tilda"), PasteKeys::controlShiftV},
        {{QStringLiteral("terminology")}, QStringLiteral("Terminology"), PasteKeys::controlShiftV},
        {{QStringLiteral("konsole"), QStringLiteral("org.kde.konsole"), QStringLiteral("yakuake"),
          QStringLiteral("org.kde.yakuake")},
         QStringLiteral("Konsole"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("kitty")}, QStringLiteral("kitty"), PasteKeys::controlShiftV},
        {{QStringLiteral("alacritty"), QStringLiteral("org.alacritty")},
         QStringLiteral("Alacritty"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("foot"), QStringLiteral("footclient"), QStringLiteral("foot-server")},
         QStringLiteral("foot"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("wezterm"), QStringLiteral("wezterm-gui"),
          QStringLiteral("org.wezfurlong.wezterm")},
         QStringLiteral("WezTerm"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("st"), QStringLiteral("st-256color")},
         QStringLiteral("st"),
         PasteKeys::controlShiftV},
        {{QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("debian-xterm"),
          QStringLiteral("debian-uxterm")},
         QStringLiteral("xterm"),
         PasteKeys::shiftInsert,
         true},
        {{QStringLiteral("urxvt"), QStringLiteral("urxvtc"), QStringLiteral("urxvtd"),
          QStringLiteral("urxvt256c"), QStringLiteral("rxvt"), QStringLiteral("rxvt-unicode")},
         QStringLiteral("urxvt"),
         PasteKeys::shiftInsert,
         true},
    };
    return terminals;
}

const QString terminalRole = QStringLiteral("terminal");

void logTerminal(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.terminal"), message);
}

// Without blanks and line breaks: how a terminal lays the text out is its
// own affair.
QString compact(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (const QChar character : text) {
        if (!character.isSpace())
            result.append(character);
    }
    return result;
}

// The paste as the screen shows it, blanks and breaks aside. An editor
// may number its lines (vim's `number`): the number of each line after the
// first stands between its lines, an empty line's too.
class PasteAtCursor {
public:
    explicit PasteAtCursor(const QString &text)
        : m_wholeText(compact(text)) {
        static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
        const QStringList allLines = text.split(lineBreak);
        QStringList lines;
        for (const QString &line : allLines) {
            if (const QString shown = compact(line); !shown.isEmpty())
                lines.append(QRegularExpression::escape(shown));
        }
        if (lines.size() < 2)
            return;
        m_numberedLines =
            QRegularExpression(lines.join(QStringLiteral("[0-9]*")) + QStringLiteral("\\z"));
        m_numberedLength = m_wholeText.size() + maximumNumberLength * (allLines.size() - 1);
    }

    // Whether the screen's text up to the cursor (blanks and breaks aside)
    // ends in it.
    bool endsIn(const QString &shown) const {
        if (shown.endsWith(m_wholeText))
            return true;
        // Only the screen's last stretch is searched: a screen is long.
        return m_numberedLines && m_numberedLines->match(shown.right(m_numberedLength)).hasMatch();
    }

private:
    static constexpr qsizetype maximumNumberLength = 9;

    QString m_wholeText;
    std::optional<QRegularExpression> m_numberedLines;
    qsizetype m_numberedLength = 0;
};

// Log lines are built in plain functions: GCC 12 miscompiles capturing
// lambdas inside coroutine bodies.
void logNotShown(const TerminalScreen &now, const TerminalScreen &before) {
    const QString line = now.line;
    const QString lineBefore = before.line;
    TovalitDebugLogger::log(QStringLiteral("insert.terminal"), [line, lineBefore]() -> QString {
        return QStringLiteral("paste not shown at the cursor | line=") +
               TovalitDebugLogger::preview(line, 240) + QStringLiteral(" | lineBefore=") +
               TovalitDebugLogger::preview(lineBefore, 240);
    });
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void logDeliveryStart(const Terminal &terminal, bool screenReadable) {
    logTerminal(QStringLiteral("terminal=") +
                (terminal.name.isEmpty() ? QStringLiteral("<unknown>") : terminal.name) +
                QStringLiteral(" | keys=") +
                (terminal.keys ? pasteKeysText(*terminal.keys) : QStringLiteral("<unknown>")) +
                QStringLiteral(" | screen=") +
                (screenReadable ? QStringLiteral("readable") : QStringLiteral("<nil>")));
}

// When the keys went out: the terminal's part of the paste begins there.
void logKeys(PasteKeys keys, bool pressed, bool onDesktopKeyboard) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.keys"),
        QStringLiteral("sent=") + flag(pressed) + QStringLiteral(" | keys=") + pasteKeysText(keys) +
            QStringLiteral(" | via=") +
            (onDesktopKeyboard ? QStringLiteral("desktop-keyboard") : QStringLiteral("x-server")));
}

void logForeground(const TerminalForeground &front) {
    const QString verdict = front.takesLineBreaksAsText() ? QStringLiteral("text-and-lines")
                            : front.takesText             ? QStringLiteral("text-on-one-line")
                            : front.frontTabUnknown       ? QStringLiteral("front-tab-unknown")
                            : front.refusing.isEmpty()    ? QStringLiteral("unknown")
                                                          : QStringLiteral("keys-as-commands");
    logTerminal(
        QStringLiteral("foreground=") +
        (front.programs.isEmpty() ? QStringLiteral("<unknown>") : front.programs.join(u',')) +
        QStringLiteral(" | takes=") + verdict);
}

QString refusedReason(const TerminalForeground &front) {
    if (front.frontTabUnknown)
        return QStringLiteral("terminal-front-tab-unknown");
    return front.refusing.isEmpty() ? QStringLiteral("terminal-foreground-unknown")
                                    : QStringLiteral("terminal-takes-no-text");
}

// Why no key went out, where what runs in front takes no typed text or
// cannot be told. A program of a tab that may not be the one in front is
// never named: the user may not see it.
QString refusedNotice(const TerminalForeground &front) {
    if (front.frontTabUnknown)
        return QStringLiteral("无法确定终端中哪个标签页在前，未粘贴；文本已复制到剪贴板");
    if (front.refusing.isEmpty())
        return QStringLiteral("无法确定终端中正在运行的程序，未粘贴；文本已复制到剪贴板");
    return QStringLiteral("终端正在运行 %1，未粘贴；文本已复制到剪贴板").arg(front.refusing);
}

// What the terminal's screen and clipboard told of the paste, for the
// verdict to judge.
PasteSighting seenOnScreen(QString where,
                           PasteSighting::Shown shown = PasteSighting::Shown::nothing,
                           PasteSighting::Taken taken = PasteSighting::Taken::cannotTell) {
    PasteSighting seen;
    seen.road = PasteSighting::Road::terminal;
    seen.where = std::move(where);
    seen.shown = shown;
    seen.taken = taken;
    return seen;
}

QCoro::Task<std::optional<qint32>> noProcess() {
    co_return std::nullopt;
}

QCoro::Task<PasteboardSnapshot> keptSnapshot(PasteboardSnapshot snapshot) {
    co_return snapshot;
}

// What the user has on `selection`, read now unless `kept` already.
QCoro::Task<PasteboardSnapshot> snapshotOf(std::shared_ptr<Pasteboard> selection,
                                           std::optional<PasteboardSnapshot> kept) {
    if (kept)
        return keptSnapshot(std::move(*kept));
    return PasteboardSnapshot::read(std::move(selection));
}

// The process table is read off the GUI thread: on a loaded machine a
// look through /proc takes long enough to be felt there.
QCoro::Task<QString> executableName(qint32 processID) {
    return runInBackground<QString>([processID] {
        const QString target =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(processID)).symLinkTarget();
        return target.isEmpty() ? QString() : QFileInfo(target).fileName();
    });
}

QCoro::Task<bool> holdsPseudoTerminal(PseudoTerminals table, qint32 processID) {
    return runInBackground<bool>(
        [table, processID] { return table.holdsPseudoTerminal(processID); });
}

// The terminal's window in front, which tells its windows' shells apart;
// nothing when the focused window is another program's.
std::optional<quint32> terminalWindowInFront(WindowSystem *windows, qint32 terminalProcessID) {
    if (!windows)
        return std::nullopt;
    const std::optional<WindowInfo> focused = windows->focusedWindow();
    if (!focused || focused->ownerProcessIdentifier != terminalProcessID)
        return std::nullopt;
    return focused->windowNumber;
}

// Off the GUI thread: besides the process table, it may wait on tmux or
// Konsole to say what they show.
QCoro::Task<TerminalForeground> foregroundOf(PseudoTerminals table,
                                             std::shared_ptr<WindowSystem> windows,
                                             qint32 terminalProcessID) {
    return runInBackground<TerminalForeground>([table, windows, terminalProcessID] {
        return table.foreground(terminalProcessID,
                                terminalWindowInFront(windows.get(), terminalProcessID));
    });
}

QCoro::Task<std::optional<TerminalScreen>> readScreen(std::shared_ptr<AccessibilityClient> client,
                                                      AccessibilityElementRef screen) {
    return client->thread().run([screen] { return TerminalScreen::read(*screen); });
}

// A terminal that took the paste late shows it a moment after it read it.
QCoro::Task<bool> screenAfterLateTake(std::shared_ptr<AccessibilityClient> client,
                                      AccessibilityElementRef screen, QString text,
                                      TerminalScreen before, Sleeper sleeper) {
    for (int read = 0; read < 4; ++read) {
        co_await sleeper(TerminalPaste::screenReadInterval, CancelToken());
        const std::optional<TerminalScreen> now = co_await readScreen(client, screen);
        if (now && TerminalPaste::showsPaste(text, before, *now))
            co_return true;
    }
    co_return false;
}

} // namespace

TerminalPaste::TerminalPaste(Platform platform)
    : m_platform(std::move(platform)) {}

std::optional<Terminal> TerminalPaste::terminalNamed(const QString &identifier) {
    QString name = identifier.trimmed().toLower();
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return std::nullopt;
    // An application id names the program in its last part
    // ("org.kde.konsole").
    const QString lastPart = name.mid(name.lastIndexOf(u'.') + 1);
    for (const KnownTerminal &known : knownTerminals()) {
        if (known.names.contains(name) || known.names.contains(lastPart))
            return Terminal{known.shownName, known.keys, known.pastesPrimary};
    }
    return std::nullopt;
}

std::optional<Terminal> TerminalPaste::recognise(const std::optional<QString> &role,
                                                 const QStringList &programNames) {
    const bool terminalScreen = role && role->trimmed().toLower() == terminalRole;
    if (role && !terminalScreen)
        return std::nullopt;
    for (const QString &name : programNames) {
        if (const std::optional<Terminal> known = terminalNamed(name))
            return known;
    }
    if (!terminalScreen)
        return std::nullopt;
    QString name;
    for (const QString &candidate : programNames) {
        if (!candidate.trimmed().isEmpty()) {
            name = candidate.trimmed();
            break;
        }
    }
    return Terminal{name, std::nullopt, false};
}

bool TerminalPaste::showsPaste(const QString &text, const TerminalScreen &before,
                               const TerminalScreen &now) {
    const QString pasted = compact(text);
    if (pasted.isEmpty())
        return now.text != before.text;
    const PasteAtCursor atCursor(text);
    // The same text already stood there: it counts once it stands there
    // once more.
    const auto standsOnceMore = [&atCursor, &pasted](const QString &then, const QString &shown) {
        return atCursor.endsIn(shown) &&
               (!atCursor.endsIn(then) || shown.size() >= then.size() + pasted.size());
    };
    if (standsOnceMore(compact(before.beforeCursor), compact(now.beforeCursor)))
        return true;
    // vim out of insert mode rests its cursor on the last character it
    // took; the ruler it redraws below is no part of the paste.
    if (standsOnceMore(compact(before.beforeCursor + before.underCursor),
                       compact(now.beforeCursor + now.underCursor)))
        return true;
    // The one stretch that changed, found from both ends.
    qsizetype head = 0;
    const qsizetype shorter = qMin(before.text.size(), now.text.size());
    while (head < shorter && before.text[head] == now.text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           before.text[before.text.size() - 1 - tail] == now.text[now.text.size() - 1 - tail])
        ++tail;
    const QString removed = before.text.mid(head, before.text.size() - head - tail);
    const QString added = now.text.mid(head, now.text.size() - head - tail);
    // What the program printed after the text (a shell's half-typed line
    // shown again) does not make the text any less pasted.
    return compact(removed).isEmpty() && compact(added).startsWith(pasted);
}

bool TerminalPaste::showsUnreadPaste(const QString &text, const TerminalScreen &now) {
    // A program not reading its input yet (a shell between two prompts, a
    // command still running): the terminal's line discipline echoes the
    // bracketed paste as it came, its markers shown as typed.
    const QString echoed = QStringLiteral("^[[200~") + text + QStringLiteral("^[[201~");
    return compact(now.beforeCursor).endsWith(compact(echoed));
}

QString TerminalPaste::onOneLine(const QString &text) {
    return InsertionPreparation::onOneLine(text);
}

QCoro::Task<std::optional<Terminal>>
TerminalPaste::focusedTerminal(std::optional<FocusedInputContext> live,
                               std::optional<ActiveInteractionContext> interaction) {
    std::optional<QString> role;
    if (live) {
        role = co_await roleOf(live->element);
        // The cheap answer for every field that is no terminal's screen.
        if (role && role->trimmed().toLower() != terminalRole)
            co_return std::nullopt;
    }
    QStringList names;
    std::optional<qint32> processID = co_await processOf(live);
    if (!processID && interaction && interaction->processIdentifier > 0)
        processID = interaction->processIdentifier;
    if (processID) {
        const QString executable = co_await executableName(*processID);
        names.append(executable);
    }
    if (interaction) {
        names.append(interaction->bundleID);
        names.append(interaction->appName);
    }
    // The X server's focused window is the terminal only in an X11
    // session, or when it is the same program's.
    if (m_platform.windowSystem && !m_platform.displaySession.wayland) {
        if (const auto front = m_platform.windowSystem->frontmostApplication();
            front && (!processID || front->processIdentifier == *processID)) {
            names.append(front->bundleIdentifier.value_or(QString()));
            names.append(front->localizedName.value_or(QString()));
        }
    }
    names.removeAll(QString());
    std::optional<Terminal> terminal = recognise(role, names);
    // A terminal no table knows and no screen shows still holds the
    // terminal side of the pseudo-terminal its shell runs on: it is pasted
    // into as a terminal, never given a bare Ctrl+V.
    if (terminal || role || !processID)
        co_return terminal;
    const bool holds = co_await holdsPseudoTerminal(m_platform.pseudoTerminals, *processID);
    if (holds)
        terminal = Terminal{names.value(0), std::nullopt, false};
    co_return terminal;
}

QString TerminalPaste::preparedText(const QString &text, const Target &target,
                                    const std::optional<TerminalScreen> &shown) const {
    // Only the cursor's line is the terminal's text before the caret; the
    // screen above is output.
    if (target.screen && shown) {
        const QString &line = shown->line;
        const FocusedInputContext lineContext{target.screen->element, line,
                                              AccessibilityRange{line.size(), 0}};
        const PreparedInsertion prepared =
            InsertionPreparation::prepareInsertion(text, lineContext);
        // A rewrite that re-takes text before the cursor cannot be pasted:
        // the terminal takes nothing back.
        if (!prepared.context || prepared.context->selectedRange == lineContext.selectedRange)
            return prepared.text;
        return text;
    }
    if (target.interaction)
        return InsertionPreparation::prepareInsertion(text,
                                                      target.interaction->naturalFormattingContext)
            .text;
    return text;
}

QCoro::Task<InsertionResult> TerminalPaste::deliver(QString text, Target target,
                                                    std::unique_ptr<ClipboardHeadStart> headStart,
                                                    CancelToken lifetime) {
    m_notice.reset();
    Paste paste;
    paste.verdict = PasteVerdict(m_platform.sleeper, m_platform.clock, pasteWait,
                                 QStringLiteral("insert.terminal"));
    const PasteVerdict::Told told = paste.verdict.told();
    const InsertionResult result = co_await pasteInto(
        std::move(paste), std::move(text), std::move(target), std::move(headStart), lifetime);
    if (!m_notice)
        m_notice = *told;
    co_return result;
}

QCoro::Task<InsertionResult> TerminalPaste::pasteInto(Paste paste, QString text, Target target,
                                                      std::unique_ptr<ClipboardHeadStart> headStart,
                                                      CancelToken lifetime) {
    co_await prepare(paste, std::move(text), std::move(target));
    if (paste.text.isEmpty())
        co_return nothingToPaste(paste, headStart.get());

    const std::optional<qint32> terminalID = co_await terminalProcess(paste.target);
    const TerminalForeground front = co_await frontOf(terminalID);
    if (!front.takesText)
        co_return refuse(paste, refusedReason(front), refusedNotice(front), headStart.get());
    if (!front.takesLineBreaksAsText())
        paste.text = onOneLine(paste.text);
    if (paste.text.isEmpty())
        co_return nothingToPaste(paste, headStart.get());
    if (const std::optional<InsertionResult> left =
            co_await leftWithoutKeys(paste, headStart.get()))
        co_return *left;

    const bool written = co_await putOnSelections(paste, std::move(headStart));
    if (!written)
        throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::pasteboardWriteFailed);
    if (const std::optional<InsertionResult> failed =
            co_await sendKeys(paste, terminalID, lifetime))
        co_return *failed;
    co_return co_await confirm(std::move(paste));
}

QCoro::Task<void> TerminalPaste::prepare(Paste &paste, QString text, Target target) {
    if (target.screen)
        paste.screenAtStart = co_await screenText(target.screen->element);
    paste.text = preparedText(text, target, paste.screenAtStart);
    logDeliveryStart(target.terminal, target.screen.has_value());
    paste.target = std::move(target);
}

InsertionResult TerminalPaste::nothingToPaste(Paste &paste, ClipboardHeadStart *headStart) const {
    return concludeNothingToPaste(paste.verdict, PasteSighting::Road::terminal,
                                  PasteSighting::reason(QStringLiteral("empty-effective-text")),
                                  headStart);
}

QCoro::Task<TerminalForeground> TerminalPaste::frontOf(std::optional<qint32> terminalID) {
    TerminalForeground front;
    if (terminalID)
        front =
            co_await foregroundOf(m_platform.pseudoTerminals, m_platform.windowSystem, *terminalID);
    logForeground(front);
    co_return front;
}

QCoro::Task<std::optional<InsertionResult>>
TerminalPaste::leftWithoutKeys(Paste &paste, ClipboardHeadStart *headStart) {
    const Terminal &terminal = paste.target.terminal;
    if (!terminal.keys)
        co_return leaveOnClipboard(paste, QStringLiteral("terminal-paste-keys-unknown"), headStart);
    if (terminal.pastesPrimary && !m_platform.primary)
        co_return leaveOnClipboard(paste, QStringLiteral("terminal-primary-unavailable"),
                                   headStart);
    const bool direct = co_await keysReachTerminal(paste.target);
    if (direct)
        co_return std::nullopt;
    AccessibilityElementRef screen;
    if (paste.target.screen)
        screen = paste.target.screen->element;
    bool lent = false;
    if (m_platform.desktopKeyboard)
        lent = co_await m_platform.desktopKeyboard->ready(screen);
    if (!lent)
        co_return leaveOnClipboard(paste, QStringLiteral("terminal-no-keyboard"), headStart);
    paste.onDesktopKeyboard = true;
    co_return std::nullopt;
}

QCoro::Task<std::optional<InsertionResult>>
TerminalPaste::sendKeys(Paste &paste, std::optional<qint32> terminalID, CancelToken lifetime) {
    if (paste.target.screen)
        paste.screenBefore = co_await screenText(paste.target.screen->element);
    // A terminal too busy to answer now (redrawing, or stopped a moment)
    // has pasted nothing yet: its screen at the start tells the paste too.
    if (!paste.screenBefore)
        paste.screenBefore = paste.screenAtStart;
    if (!paste.screenBefore)
        paste.target.screen.reset();

    co_await m_platform.sleeper(keyDelay, lifetime);
    if (lifetime.isCancelled())
        co_return failKeepingText(paste, QStringLiteral("cancelled"));
    const std::optional<qint32> meantFor =
        paste.target.interaction
            ? std::optional<qint32>(paste.target.interaction->processIdentifier)
            : std::nullopt;
    if (!targetStillInFront(m_platform.windowSystem.get(), m_platform.displaySession, meantFor,
                            QStringLiteral("insert.terminal"))) {
        m_notice = focusMovedNotice();
        co_return failKeepingText(paste, QStringLiteral("focus-moved"));
    }
    // A manager that keeps the selections alike may hold the one the
    // terminal pastes from by now, with our text: the terminal reads it
    // from the manager, and its take is not seen.
    co_await paste.verdict.learnCopies();
    paste.verdict.keysGoOut(pastedSelection(paste), terminalID, paste.onDesktopKeyboard);
    paste.verdict.correctLateTakes(paste.target.onLateResult, screenLook(paste));
    paste.verdict.giveBackOnceRunOn(progressProbe());
    const bool pressed = co_await pressKeys(*paste.target.terminal.keys, paste.onDesktopKeyboard);
    if (!pressed)
        co_return failKeepingText(paste, QStringLiteral("paste-keys-failed"));
    paste.verdict.keysSent();
    co_return std::nullopt;
}

QCoro::Task<InsertionResult> TerminalPaste::confirm(Paste paste) {
    const std::optional<bool> shown = co_await screenShowsPaste(paste);
    if (!shown)
        co_return co_await confirmByRequest(std::move(paste));
    // A manager's copy of our text is no copy of the user's.
    co_await paste.verdict.learnCopies();
    // Both selections keep a text the screen does not show: the notice
    // sends the user to the terminal's own paste, whichever it reads. What
    // the screen drew meanwhile (a status line's clock) says nothing of a
    // terminal that never asked for the text: it may still take it late.
    if (!*shown) {
        PasteSighting seen =
            seenOnScreen(PasteSighting::reason(QStringLiteral("terminal-screen-not-pasted")),
                         PasteSighting::Shown::otherSettled);
        if (paste.verdict.tells()) {
            const bool taken = co_await paste.verdict.receipt().taken();
            seen.taken = taken ? PasteSighting::Taken::yes : PasteSighting::Taken::no;
        }
        co_return paste.verdict.conclude(seen);
    }
    logTerminal(QStringLiteral("paste shown at the cursor"));
    co_return paste.verdict.conclude(seenOnScreen(
        PasteSighting::path(QStringLiteral("terminal-screen")), PasteSighting::Shown::dictation));
}

PasteVerdict::LateLook TerminalPaste::screenLook(const Paste &paste) const {
    if (!paste.target.screen || !paste.screenBefore)
        return {};
    return [client = m_platform.accessibility, screen = paste.target.screen->element,
            text = paste.text, before = *paste.screenBefore, sleeper = m_platform.sleeper] {
        return screenAfterLateTake(client, screen, text, before, sleeper);
    };
}

std::shared_ptr<Pasteboard> TerminalPaste::pastedSelection(const Paste &paste) const {
    return paste.target.terminal.pastesPrimary ? m_platform.primary : m_platform.clipboard;
}

QCoro::Task<bool> TerminalPaste::keysReachTerminal(Target target) {
    if (!m_platform.displaySession.wayland)
        co_return true;
    std::optional<qint32> focused = co_await processOf(target.screen);
    if (!focused && target.interaction && target.interaction->processIdentifier > 0)
        focused = target.interaction->processIdentifier;
    co_return m_platform.displaySession.xServerKnowsFocusedWindow(target.activeXWindowProcess,
                                                                  focused);
}

QCoro::Task<std::optional<qint32>> TerminalPaste::terminalProcess(Target target) {
    std::optional<qint32> processID = co_await processOf(target.screen);
    if (!processID && target.interaction && target.interaction->processIdentifier > 0)
        processID = target.interaction->processIdentifier;
    co_return processID;
}

QCoro::Task<bool> TerminalPaste::putOnSelections(Paste &paste,
                                                 std::unique_ptr<ClipboardHeadStart> headStart) {
    const bool headStartStands = headStart && headStart->stands();
    // Whatever happens to the clipboard from here is this verdict's; a
    // head start not taken over (nothing came to be pasted) gives the
    // user's back as it goes.
    if (headStart)
        headStart->takeOver();
    // Both are read before either is written: a manager that keeps them
    // alike copies the new clipboard onto PRIMARY at once, and PRIMARY read
    // after that holds the dictation, the user's selection gone.
    const bool withPrimary = paste.target.terminal.pastesPrimary;
    std::optional<PasteboardSnapshot> clipboardKept;
    if (headStartStands)
        clipboardKept = headStart->snapshot();
    std::optional<PasteboardSnapshot> primaryKept;
    if (!withPrimary)
        primaryKept = PasteboardSnapshot();
    QCoro::Task<PasteboardSnapshot> clipboardRead =
        snapshotOf(m_platform.clipboard, std::move(clipboardKept));
    QCoro::Task<PasteboardSnapshot> primaryRead =
        snapshotOf(m_platform.primary, std::move(primaryKept));
    const PasteboardSnapshot clipboardSnapshot = co_await std::move(clipboardRead);
    PasteboardSnapshot primarySnapshot = co_await std::move(primaryRead);
    // The text put on the clipboard ahead was copied onto PRIMARY by then;
    // the head start kept what PRIMARY held before it, where it was asked.
    if (withPrimary && headStart)
        primarySnapshot = headStart->primaryBefore(std::move(primarySnapshot));

    if (headStartStands && headStart->text() == paste.text)
        paste.verdict.keep(m_platform.clipboard, clipboardSnapshot);
    else if (!paste.verdict.putOn(m_platform.clipboard, clipboardSnapshot, paste.text))
        co_return false;
    paste.verdict.wrote(paste.text);
    if (!withPrimary)
        co_return true;
    co_return paste.verdict.putOn(m_platform.primary, primarySnapshot, paste.text,
                                  QStringLiteral("primary"));
}

QCoro::Task<bool> TerminalPaste::pressKeys(PasteKeys keys, bool onDesktopKeyboard) {
    bool pressed = false;
    if (onDesktopKeyboard)
        pressed = co_await m_platform.desktopKeyboard->press(keys);
    else
        pressed = m_platform.keySender->sendPasteKeys(keys);
    logKeys(keys, pressed, onDesktopKeyboard);
    co_return pressed;
}

QCoro::Task<std::optional<qint32>>
TerminalPaste::processOf(std::optional<FocusedInputContext> screen) {
    if (!screen)
        return noProcess();
    return m_platform.accessibility->thread().run(
        [element = screen->element] { return element->processIdentifier(); });
}

QCoro::Task<bool> TerminalPaste::showsNoScreen(qint32 processID) {
    const bool holds = co_await holdsPseudoTerminal(m_platform.pseudoTerminals, processID);
    if (!holds)
        co_return false;
    // Named, and awaited alone: GCC 12 destroys the captures of a lambda
    // made in the expression a coroutine awaits more than once, and this
    // one holds the bus's client.
    QCoro::Task<bool> asking =
        m_platform.accessibility->thread().run([client = m_platform.accessibility, processID] {
            return client->hasApplication(processID);
        });
    const bool onTheBus = co_await std::move(asking);
    co_return !onTheBus;
}

QCoro::Task<std::optional<QString>> TerminalPaste::roleOf(AccessibilityElementRef element) {
    return m_platform.accessibility->thread().run(
        [element] { return accessibilityValueAs<QString>(element->attributeValue(ax::role)); });
}

QCoro::Task<std::optional<TerminalScreen>>
TerminalPaste::screenText(AccessibilityElementRef screen) {
    return m_platform.accessibility->thread().run(
        [screen] { return TerminalScreen::read(*screen); });
}

QCoro::Task<std::optional<bool>> TerminalPaste::screenShowsPaste(const Paste &paste) {
    if (!paste.target.screen || !paste.screenBefore)
        co_return std::nullopt;
    const AccessibilityElementRef screen = paste.target.screen->element;
    // By the clock, not by the count of reads: one read on a slow bus may
    // take most of a second.
    const double start = m_platform.clock();
    std::optional<double> takenAt;
    std::optional<TerminalScreen> last;
    while (m_platform.clock() - start < pasteWait) {
        co_await m_platform.sleeper(screenReadInterval, CancelToken());
        const std::optional<TerminalScreen> now = co_await screenText(screen);
        if (now) {
            last = now;
            if (showsPaste(paste.text, *paste.screenBefore, *now))
                co_return true;
        }
        // A read nobody can name (a clipboard manager's, on the keyboard
        // the desktop lends) is no take to stop looking after.
        if (!paste.verdict.tells() || paste.verdict.receipt().readerUnknown())
            continue;
        const bool taken = co_await paste.verdict.receipt().taken();
        if (taken && !takenAt)
            takenAt = m_platform.clock();
        // Taken and still not shown: what reads it shows it nowhere.
        if (takenAt && m_platform.clock() - *takenAt >= shownAfterTaken)
            break;
    }
    // The terminal took the text, and what reads it has not shown it yet
    // (or never will): the screen cannot tell where it went.
    if (!last || showsUnreadPaste(paste.text, *last) || last->text == paste.screenBefore->text)
        co_return std::nullopt;
    logNotShown(*last, *paste.screenBefore);
    co_return false;
}

QCoro::Task<InsertionResult> TerminalPaste::confirmByRequest(Paste paste) {
    bool taken = false;
    if (paste.verdict.tells())
        taken = co_await paste.verdict.taken();
    // A manager may have taken over the selection with our text since the
    // keys: the terminal may have read it from there.
    co_await paste.verdict.learnCopies();
    // Nothing tells whether the terminal pasted.
    if (!taken && !paste.verdict.tells())
        co_return paste.verdict.conclude(
            seenOnScreen(PasteSighting::reason(QStringLiteral("terminal-unseen"))));
    if (!taken)
        co_return paste.verdict.conclude(
            seenOnScreen(PasteSighting::reason(QStringLiteral("paste-not-taken")),
                         PasteSighting::Shown::nothing, PasteSighting::Taken::no));
    co_return paste.verdict.conclude(
        seenOnScreen(PasteSighting::path(QStringLiteral("terminal-taken-unseen")),
                     PasteSighting::Shown::nothing, PasteSighting::Taken::yesAndQuiet));
}

InsertionResult TerminalPaste::leaveOnClipboard(Paste &paste, const QString &reason,
                                                ClipboardHeadStart *headStart) {
    PasteSighting seen = seenOnScreen(PasteSighting::reason(reason));
    seen.course = PasteSighting::Course::leftForUser;
    seen.userCopied = headStart && !headStart->stands();
    // The text left is the user's now: nothing gives theirs back over it.
    if (headStart)
        headStart->takeOver();
    paste.verdict.textForUser(m_platform.clipboard, paste.text);
    return paste.verdict.conclude(seen);
}

InsertionResult TerminalPaste::refuse(Paste &paste, const QString &reason, const QString &notice,
                                      ClipboardHeadStart *headStart) {
    m_notice = notice;
    return leaveOnClipboard(paste, reason, headStart);
}

InsertionResult TerminalPaste::failKeepingText(const Paste &paste, const QString &reason) {
    // Both selections keep the text: the notice sends the user to the
    // terminal's own paste, whichever it reads.
    return paste.verdict.conclude(seenOnScreen(PasteSighting::reason(reason)));
}

PasteReceipt::ProgressProbe TerminalPaste::progressProbe() const {
    return [root = m_platform.pseudoTerminals.processRoot()](qint32 processID) {
        return ProcessTable::progressOf(root, processID);
    };
}

} // namespace tovalit
