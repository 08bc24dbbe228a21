#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace tovalit::testing {

// Another program rewriting a file in place, as a copy from a backup or a
// sync tool does: it truncates the file, writes `first` and pauses, with
// its descriptor open, until finish() has it write `rest` through that
// same descriptor. A save that renames its own file over this one sends
// the rest into a file that no longer has a name.
class InPlaceWriterProcess {
public:
    InPlaceWriterProcess(const QString &path, const QByteArray &first, const QByteArray &rest);
    ~InPlaceWriterProcess();
    InPlaceWriterProcess(const InPlaceWriterProcess &) = delete;
    InPlaceWriterProcess &operator=(const InPlaceWriterProcess &) = delete;

    // Waits, for a bounded time, until the first part is written; false
    // (with the reason in error()) when the program did not get there.
    bool paused();
    // Has the program write the rest and waits, for a bounded time, until
    // it has and is gone.
    bool finish();
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

} // namespace tovalit::testing
