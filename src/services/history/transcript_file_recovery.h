#pragma once

#include "models/transcript_record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <vector>

namespace tovalit {

// How a load puts together again, from the transcript files (one per record
// with text, named after its record), the records that history.json and
// the journal lack, and what they lack of the records they hold.
class TranscriptFileRecovery {
public:
    // What the records a load read from history.json and the journal hold
    // of the transcript files.
    struct Coverage {
        // No file of these ids is read: records deleted, or every record
        // held when only what the two files lack is wanted.
        QSet<QUuid> passOver;
        // A record that names its file and holds its text and length: the
        // file, written from it, would add nothing but the recording named
        // after the record, which its name finds. `lacksRecording` when
        // the record names none.
        struct Held {
            QString transcriptFileName;
            bool lacksRecording = false;
        };
        QHash<QUuid, Held> heldWhole;
    };
    // What of the transcript files a load leaves unread: the deleted
    // records', and those of the records held whole.
    static Coverage coverage(const QList<TranscriptRecord> &stored,
                             const QList<TranscriptRecord> &unfolded, const QSet<QUuid> &deletedIds,
                             bool onlyWhatIsMissing);

    // The files of the folder that `coverage` leaves to look at. The
    // temporaries of saves a process left unfinished are removed; a folder
    // that cannot be listed fails the load. Without `recordingsThere`, no
    // record held whole is looked at for a recording named after it.
    TranscriptFileRecovery(QString folder, const Coverage &coverage, bool recordingsThere);

    bool findsNothing() const { return m_toRead.empty() && m_lackingRecording.empty(); }
    // The records of the files to read, and, for a file held whole, one
    // naming the recording that the record lacks and is named after it.
    // `recordings` are the recordings there are; `now` dates a file that
    // says nothing of its time and cannot be dated otherwise.
    QList<TranscriptRecord> records(const QSet<QString> &recordings, const QDateTime &now) const;

    // A transcript file named after the record it holds.
    struct Candidate {
        QUuid id;
        QString name;
    };

private:
    void sortOut(QByteArrayView name, const Coverage &coverage);

    QString m_folder;
    bool m_recordingsThere = false;
    std::vector<Candidate> m_toRead;
    // Of records held whole that lack the recording named after them.
    std::vector<Candidate> m_lackingRecording;
};

} // namespace tovalit
