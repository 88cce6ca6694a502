// Routes the test process's calls of a system function through a function
// of the test: the program's code is linked into the test process, so its
// calls go through the same import table.
#pragma once

// Puts the replacement into every import slot of the named function and
// returns what stood there before (null when the process does not import
// it). Patching again with the returned function undoes it.
void* PatchImport(const char* name, void* replacement);
