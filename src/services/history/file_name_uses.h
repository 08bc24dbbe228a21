#pragma once

#include "models/transcript_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace tovalit {

// How many records of a history name each recording and each transcript
// file: counted once, then kept up to date record by record, so that a
// deletion need not look through every record for another naming its
// files.
class FileNameUses {
public:
    explicit FileNameUses(const QList<TranscriptRecord> &records);

    // Counts the record's names once more (`delta` 1) or once less (-1).
    void count(const TranscriptRecord &record, int delta);

    struct Names {
        QSet<QString> audio;
        QSet<QString> transcripts;
    };
    // The plain names the records taken use that no record counted but
    // those names.
    Names onlyNamedBy(const QList<TranscriptRecord> &taken) const;

    // Leaves out of the names those a record of `records` other than
    // `ids`' names, without counting: a handful of names against every
    // record.
    static void dropNamesInUse(const QList<TranscriptRecord> &records, const QSet<QUuid> &ids,
                               QSet<QString> &audioNames, QSet<QString> &transcriptNames);

private:
    QHash<QString, int> m_audio;
    QHash<QString, int> m_transcripts;
};

} // namespace tovalit
