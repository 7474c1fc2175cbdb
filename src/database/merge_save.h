#pragma once

#include "run/run.h"

// Writes the table's people into the database: a new file with the header lines, the old file's
// lines and the table's people merged in person order, people already in the file merged into their
// line. The old file stays readable as workDir + "KESTRAN.TMP"; the new one replaces the database
// only when it is complete and on disk. Empties the table.
void MergeSave(Run& run);
