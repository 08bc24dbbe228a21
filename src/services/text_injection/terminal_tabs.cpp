/*
 * Finds the pseudo-terminals a terminal program's children run on, then narrows them to the one in
 * front. servedPseudoTerminals walks the process tree down from the program and stops at the first
 * live process on a pseudo-terminal other than the program's own. The FrontTab steps each filter
 * that map using the shells' environments and, for Konsole and Terminator, the answer of an asker
 * callback. Each step returns its input unchanged where it cannot tell. Environments are read
 * through the ProcessTable that FrontTab holds by reference, so the table must outlive it.
 */
#include "services/text_injection/terminal_tabs.h"

#include "services/text_injection/process_table.h"

#include <QByteArray>
#include <QSet>

namespace tovalit {

namespace {

// What one of the shells a terminal started on a pseudo-terminal was told
// of where it runs, by the names of its environment: each of them set, or
// nothing.
std::optional<QList<QByteArray>> toldOf(const ServedPseudoTerminal &terminal,
                                        const ProcessTable &table, const QList<QByteArray> &names) {
    // The shells are tried in order, and the first one that has every name set wins. A shell that
    // lacks any name, or whose environment cannot be read, is passed over.
    for (const qint32 shell : terminal.shells) {
        const QHash<QByteArray, QByteArray> environment = table.environmentOf(shell);
        QList<QByteArray> values;
        for (const QByteArray &name : names)
            values.append(environment.value(name));
        // QHash::value gives an empty QByteArray for a missing name, so this rejects missing and
        // empty values alike. With names {A, B}, where shell 1 has only A and shell 2 has both,
        // shell 2's values are returned.
        if (!values.contains(QByteArray()))
            return values;
    }
    return std::nullopt;
}

// The pseudo-terminals whose shells were all told, as `told` reads them,
// of one and the same terminal (the first values alike), each with the
// rest; nothing where any was not.
std::optional<QHash<qint64, QList<QByteArray>>> toldOfOne(const ServedPseudoTerminals &terminals,
                                                          const ProcessTable &table,
                                                          const QList<QByteArray> &names,
                                                          qsizetype sameUpTo) {
    QHash<qint64, QList<QByteArray>> told;
    // A single terminal without a full answer makes the whole result nothing, so no later step
    // ever picks among told and untold terminals.
    for (auto terminal = terminals.begin(); terminal != terminals.end(); ++terminal) {
        const std::optional<QList<QByteArray>> values = toldOf(terminal.value(), table, names);
        if (!values)
            return std::nullopt;
        told.insert(terminal.key(), *values);
    }
    // An empty map has no first values to compare, so it is treated as "cannot tell".
    if (told.isEmpty())
        return std::nullopt;
    // Only the first `sameUpTo` values must match; the rest may differ and are what whereTold
    // picks by. With sameUpTo 2 and {service, window, session}, tabs of two windows differ in the
    // window and give nothing.
    const QList<QByteArray> first = told.begin().value().mid(0, sameUpTo);
    for (const QList<QByteArray> &values : std::as_const(told)) {
        if (values.mid(0, sameUpTo) != first)
            return std::nullopt;
    }
    return told;
}

// Those whose last told value is `inFront`; all of them where none is.
ServedPseudoTerminals whereTold(const ServedPseudoTerminals &terminals,
                                const QHash<qint64, QList<QByteArray>> &told,
                                const QByteArray &inFront) {
    ServedPseudoTerminals shown;
    // Only the last value is compared, so the name that picks the terminal must come last in the
    // list given to toldOfOne.
    for (auto each = told.begin(); each != told.end(); ++each) {
        if (each.value().constLast() == inFront)
            shown.insert(each.key(), terminals.value(each.key()));
    }
    // With no match, every terminal is kept, so a step never narrows the map to nothing.
    return shown.isEmpty() ? terminals : shown;
}

} // namespace

ServedPseudoTerminals servedPseudoTerminals(const ProcessTable &table, qint32 processID) {
    // This is the pseudo-terminal the program itself runs on; children that share it are looked
    // through, not counted as served.
    const qint64 own = table.entry(processID).value_or(ProcessTable::Entry{}).terminal;
    ServedPseudoTerminals terminals;
    // The search is breadth-first from the program's children; `seen` keeps an id met twice from
    // being handled again.
    QList<qint32> pending = table.childrenOf(processID);
    QSet<qint32> seen;
    while (!pending.isEmpty()) {
        const qint32 id = pending.takeFirst();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const std::optional<ProcessTable::Entry> entry = table.entry(id);
        // A process that has ended or is gone from the table is skipped together with everything
        // below it, since its children are never queued.
        if (!entry || entry->ended)
            continue;
        // A process on another pseudo-terminal ends the descent on this branch either way. Without
        // a positive terminal group it is not recorded at all.
        if (entry->terminal != 0 && entry->terminal != own) {
            if (entry->terminalGroup > 0) {
                // operator[] creates the entry on first meeting. Each later process on the same
                // device adds itself to `shells`, and its group overwrites `frontGroup`.
                ServedPseudoTerminal &terminal = terminals[entry->terminal];
                terminal.frontGroup = entry->terminalGroup;
                terminal.shells.append(id);
            }
            continue;
        }
        // The process has no terminal (0) or is on the program's own, so the search looks further
        // down.
        pending.append(table.childrenOf(id));
    }
    return terminals;
}

ServedPseudoTerminals FrontTab::inWindow(const ServedPseudoTerminals &terminals,
                                         quint32 window) const {
    ServedPseudoTerminals shown;
    for (auto terminal = terminals.begin(); terminal != terminals.end(); ++terminal) {
        // A terminal is kept as soon as any one of its shells names the window.
        for (const qint32 shell : terminal->shells) {
            // Decimal, as every terminal writes it.
            bool ok = false;
            // A missing or non-numeric WINDOWID leaves `ok` false, so that shell never matches.
            const quint32 started =
                m_table.environmentOf(shell).value(QByteArrayLiteral("WINDOWID")).toUInt(&ok);
            if (ok && started == window) {
                shown.insert(terminal.key(), terminal.value());
                break;
            }
        }
    }
    return shown.isEmpty() ? terminals : shown;
}

ServedPseudoTerminals FrontTab::inKonsoleTab(const ServedPseudoTerminals &terminals) const {
    if (!m_frontSession)
        return terminals;
    // A tab of another window, a shell no tab of Konsole's: which is in
    // front is not Konsole's to say.
    const std::optional<QHash<qint64, QList<QByteArray>>> told = toldOfOne(
        terminals, m_table,
        {QByteArrayLiteral("KONSOLE_DBUS_SERVICE"), QByteArrayLiteral("KONSOLE_DBUS_WINDOW"),
         QByteArrayLiteral("KONSOLE_DBUS_SESSION")},
        2);
    if (!told)
        return terminals;
    // All entries agree on the first two values, so any entry's service and window path will do.
    const QList<QByteArray> &where = told->begin().value();
    const std::optional<int> inFront =
        m_frontSession(QString::fromUtf8(where[0]), QString::fromUtf8(where[1]));
    if (!inFront)
        return terminals;
    // An answer of 3 gives "/Sessions/3", which is matched against each terminal's
    // KONSOLE_DBUS_SESSION.
    return whereTold(terminals, *told,
                     QByteArrayLiteral("/Sessions/") + QByteArray::number(*inFront));
}

ServedPseudoTerminals FrontTab::inFocusedTerminal(const ServedPseudoTerminals &terminals) const {
    if (!m_focusedTerminal)
        return terminals;
    const std::optional<QHash<qint64, QList<QByteArray>>> told =
        toldOfOne(terminals, m_table,
                  {QByteArrayLiteral("TERMINATOR_DBUS_NAME"),
                   QByteArrayLiteral("TERMINATOR_DBUS_PATH"), QByteArrayLiteral("TERMINATOR_UUID")},
                  2);
    if (!told)
        return terminals;
    const QList<QByteArray> &where = told->begin().value();
    const std::optional<QString> focused =
        m_focusedTerminal(QString::fromUtf8(where[0]), QString::fromUtf8(where[1]));
    // An empty id could match no told value, since toldOf rejects empty ones, so it is treated as
    // no answer.
    if (!focused || focused->isEmpty())
        return terminals;
    return whereTold(terminals, *told, focused->toUtf8());
}

} // namespace tovalit
