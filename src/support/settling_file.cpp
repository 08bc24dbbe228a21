#include "support/settling_file.h"

namespace tovalit::settlingfile {

bool writerMayBeAtWork(const QDateTime &modified, const QDateTime &now) {
    return modified.isValid() && modified.msecsTo(now) < qint64(writerAtWorkSeconds * 1000);
}

} // namespace tovalit::settlingfile
