#pragma once

#include "services/text_injection/process_table.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovalit {

class Pasteboard;

// Whether the program a paste went to has taken the text from our
// clipboard. It reads the clipboard only when it handles the keys, which a
// busy program does well after they went out: until then neither a look at
// its field nor the user's clipboard put back can tell the paste's fate,
// and a clipboard put back too early is what it pastes. A clipboard
// manager that copies every new clipboard is not the target.
//
// Made just before the keys go out; reads before that are not the paste's.
class PasteReceipt {
public:
    // How far the process of that id has got; nothing once it ended. Asked
    // off the GUI thread.
    using ProgressProbe = std::function<std::optional<ProcessProgress>(qint32 processID)>;

    // Nothing is known without a clipboard.
    PasteReceipt() = default;
    // `target`: the process the keys went to, where known; where not, only
    // a reader whose process is not known either may be it. `anyReader`:
    // the keys went to a native window of a Wayland session, whose paste
    // comes to us through the compositor, in its name or in none.
    PasteReceipt(std::shared_ptr<Pasteboard> pasteboard, std::optional<qint32> target,
                 bool anyReader, MonotonicClock clock);

    // Whether the clipboard sees the paste taken at all; where it does
    // not, nothing below is known.
    bool tells() const;
    // Whether a read says nothing of who read: a clipboard manager's read
    // counts as well as the target's.
    bool readerUnknown() const { return m_anyReader; }
    // The process the keys went to, where known.
    std::optional<qint32> target() const { return m_target; }
    // Whether the target has read our write since the keys.
    QCoro::Task<bool> taken() const;
    // Waits until the target has read our write and then gone quiet,
    // until `limit` seconds after the keys at most; whether it has read
    // it. A browser asks several times in one paste (what forms there
    // are, and the text more than once), so the first read may not be the
    // one it pastes.
    QCoro::Task<bool> waitUntilTaken(double limit, Sleeper sleeper) const;
    // Waits until the target has read our write and, since its last
    // request, run on: a program that asks twice in one paste (once to look
    // at the text, once to paste it) and was stopped in between pastes
    // whatever the clipboard holds when it is let go. Where `progress`
    // tells of the reader's process, it has run on once it is not stopped
    // and has gone back to wait since a look that found it running (or,
    // with no sign either way, has stayed running for `runOnWithoutSign`);
    // a process that ended pastes nothing more. Elsewhere it has run on
    // once it went quiet, as in waitUntilTaken(). Not read by `limit`
    // seconds after the keys: false; read, and run on, but still asking:
    // true then. Read and held: waited for with no limit, until
    // `stillWanted` no longer holds (our write left the clipboard).
    // Whether it has read it.
    QCoro::Task<bool> waitUntilRunOn(double limit, Sleeper sleeper, ProgressProbe progress,
                                     std::function<bool()> stillWanted) const;
    // Seconds since the keys went out.
    double sinceKeys() const;

    // How often the wait looks again: the read comes on the GUI thread's
    // event loop, which runs in between.
    static constexpr double lookInterval = 0.02;
    // How long the target asks nothing more before its paste counts as
    // done.
    static constexpr double quietAfterReads = 0.3;
    // How long a process that is not stopped, and shows no sign of going
    // back to wait, is given to handle what it was sent: an idle program
    // that handled it before the first look stays as it was.
    static constexpr double runOnWithoutSign = 1.0;
    // How often a held target is looked at once it has been held that
    // long: it may stay held for minutes.
    static constexpr double heldLookAfter = 3.0;
    static constexpr double heldLookInterval = 0.25;

private:
    // Names the programs of the readers since the keys that are not named
    // yet, and the target's with them.
    QCoro::Task<void> learnReaders() const;
    // As far as the programs of the readers are named.
    bool takenSoFar() const;
    // The target's requests since the keys, of any kind.
    qsizetype targetRequests() const;
    bool fromTarget(const std::optional<qint32> &reader) const;
    // The process of the target's last request since the keys, where
    // known; else the target's.
    std::optional<qint32> lastReader() const;

    std::shared_ptr<Pasteboard> m_pasteboard;
    qsizetype m_readsBefore = 0;
    std::optional<qint32> m_target;
    bool m_anyReader = false;
    MonotonicClock m_clock;
    double m_keysAt = 0;
    // Each process's executable, read once; shared by the copies of a
    // receipt, which the clipboard's return and a late take each keep.
    std::shared_ptr<QHash<qint32, QString>> m_programs;
};

} // namespace tovalit
