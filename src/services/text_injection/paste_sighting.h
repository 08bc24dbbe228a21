#pragma once

#include "models/insertion_result.h"

#include <QString>

#include <optional>

namespace tovalit {

// What one road (a text field, an editor that draws its own lines, a
// terminal, a window with no field) saw of its paste: how far the paste
// got, what the clipboard said of its take, what the field or screen
// shows after it. The road only looks; decidePaste() judges, the same way
// for every road.
struct PasteSighting {
    enum class Road {
        // A field the accessibility bus shows, on a web page or elsewhere.
        field,
        // An editor that draws its lines itself around an empty input box.
        drawnEditor,
        terminal,
        // A window where no field was found to look at.
        noField,
    };
    // What the clipboard said of the target's take, where the road asked.
    enum class Taken {
        cannotTell,
        no,
        yes,
        // Taken, and the target has gone quiet since: it asks no more.
        yesAndQuiet,
    };
    // What the field or screen shows after the keys.
    enum class Shown {
        // Nothing was read: no field, or it tells nothing.
        nothing,
        // The dictation whole, as the paste leaves it.
        dictation,
        unchanged,
        // Something else, and it stays so.
        otherSettled,
        // Something else, still changing or gone unreadable.
        otherUnsettled,
    };

    // How far the text went towards a paste.
    enum class Course {
        // Onto the clipboard, for the keys.
        toPaste,
        // The road ended before the text went onto the clipboard: it is put
        // there for the user.
        leftForUser,
        // Preparing it left nothing to paste.
        nothingToPaste,
        // Put on the clipboard ahead of a paste that never came (the
        // dictation was cancelled, or went in without the clipboard).
        // Nothing is reported of it.
        withdrawn,
        // Taken only after the report said it never was: the report is
        // corrected.
        takenLate,
    };

    Road road = Road::field;
    Course course = Course::toPaste;
    // A direct write into the field took the paste's place, and was
    // answered.
    bool written = false;
    Taken taken = Taken::cannotTell;
    Shown shown = Shown::nothing;
    bool readOnly = false;
    // The user copied something over the dictation meanwhile.
    bool userCopied = false;
    // What the result line names after the result ("path=verified",
    // "reason=focus-moved").
    QString where;

    // What the clipboard knows; the verdict fills it in.
    bool keysSent = false;
    bool clipboardTells = false;
    // A read, whoever made it, counts as the take (a Wayland session's
    // native window): it proves nothing of the paste.
    bool readerUnnamed = false;
    // The target's process is watched running on after its take.
    bool runOnWatched = false;
    // Another program (a clipboard manager) serves our text on the
    // selection the target pastes from: a take from it never reaches us.
    bool servedByCopy = false;

    static QString path(const QString &name) { return QStringLiteral("path=") + name; }
    static QString reason(const QString &name) { return QStringLiteral("reason=") + name; }
};

// What one paste came to: the result reported, its log line, and what
// becomes of the user's clipboard.
struct PasteOutcome {
    enum class Clipboard {
        // The user's comes back once the target took the paste (or could
        // no longer), or a moment after the keys where the clipboard does
        // not tell.
        giveBackOnceTaken,
        giveBackNow,
        // Only once the whole wait for the take has passed.
        giveBackAfterTheWholeWait,
        // The dictation stays for the user (or the user's new copy does).
        keepText,
        // As keepText; a take after the report still corrects it.
        keepTextAndHearLateTake,
        // The dictation goes onto the clipboard for the user, for good.
        putTextForUser,
    };

    // Nothing where nothing is reported.
    std::optional<InsertionResult> result = InsertionResult::insertFailedCopiedToClipboard;
    Clipboard clipboard = Clipboard::keepText;
    // The result line logged; empty with no result.
    QString line;

    bool operator==(const PasteOutcome &) const = default;
};

// Every rule on a paste's result and the clipboard's return, for every
// road.
PasteOutcome decidePaste(const PasteSighting &seen);

} // namespace tovalit
