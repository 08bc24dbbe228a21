#pragma once

#include "services/history/recording_hold.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class QFileInfo;

namespace tovalit {

// The recordings kept out of the history's clearings and deletions, by name,
// with how many holds each: a name leaves when its last hold goes. And those
// to delete once their records are saved. Any thread.
class HeldRecordings : public std::enable_shared_from_this<HeldRecordings> {
public:
    std::shared_ptr<RecordingHold> hold(QString fileName);
    bool isHeld(const QString &fileName) const;

    void discardOnceFiled(QString fileName);
    // Whether the recording was to go once filed; it is no longer marked.
    bool takeDiscardOnceFiled(const QString &fileName);
    // Leaves out of `names` the recordings to go once filed.
    void leaveOutDiscarded(QSet<QString> &names) const;

    // Removes the entry unless it is held.
    void removeUnlessHeld(const QFileInfo &entry);
    // Removes the entry: a folder with all it holds, a link and not what it
    // leads to.
    static void remove(const QFileInfo &entry);

private:
    mutable std::mutex m_mutex;
    QHash<QString, int> m_counts;
    QSet<QString> m_discardOnceFiled;
};

} // namespace tovalit
