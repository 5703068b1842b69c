// The figures that need a process of their own (a working set, the memory
// an allocator keeps, how many blocks fit the address space) are measured
// in a child: this program started again with the child's arguments, its
// output read back through a pipe.
#pragma once

#include <string>

namespace zvsbench {

// This program's path.
std::string OwnPath();
// The folder this program lies in, with its backslash.
std::string OwnFolder();
// Starts this program with `arguments`, waits for it and returns what it
// wrote (standard output and error together); empty when it did not start.
std::string RunChild(const std::string &arguments);

}  // namespace zvsbench
