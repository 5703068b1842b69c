// What a run of the benchmark was measured on: the processor, its cores,
// the Wine version, the date and the commit, printed first so that every
// table copied from a run can be labelled from it.
#pragma once

#include <string>

namespace zvsbench {

// One line: "<CPU model>, <N> cores; Wine <version>; <date> UTC; commit
// <commit>; best of <runs> runs". An empty commit says it was not given.
std::string MachineLine(const std::string &commit, int runs);

}  // namespace zvsbench
