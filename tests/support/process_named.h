#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tovalit::testing {

// A process whose executable goes by `name` (a copy of sleep under that
// name, as /proc shows it): a clipboard manager, say, for what looks at
// who holds the clipboard. Ended when the object goes.
class ProcessNamed {
public:
    explicit ProcessNamed(const QString &name);
    ~ProcessNamed();
    ProcessNamed(const ProcessNamed &) = delete;
    ProcessNamed &operator=(const ProcessNamed &) = delete;

    // 0 when it did not start.
    qint32 processIdentifier() const { return qint32(m_process.processId()); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

} // namespace tovalit::testing
