#pragma once

#include <vector>

namespace tovalit::testing {

// The waits of a load or a save on a file another program is rewriting in
// place: done a second after the first look, and done later or never (the
// file counts as unfinished until it has been left alone for ten seconds).
inline const std::vector<double> waitsForAWriterOfASecond{0.5, 1.0};
inline const std::vector<double> waitsUntilLeftAloneTenSeconds{0.5, 1.0, 2.0, 4.0, 4.0};

} // namespace tovalit::testing
