#!/bin/sh
# tools/rename_names.sh: gives the code's names the words of what they do, in one pass that can be
# run again on a tree that has changed since (every rename is by whole word, and a file is moved
# only where it still has its old name):
#   - the save of the table, which in the one-merge mode only holds its people: SaveTable;
#   - the ledger's look-up that records the identity as it answers: RecordIdentity;
#   - the writer of every work file (new databases, the ledger's runs, the exports):
#     WorkFileWriter, its files work_file_writer.*;
#   - the people a packet's saves keep for the one merge: "held" throughout (held_people.*),
#     never "pending", which stays the word of the ledger that waits to be put in place;
#   - KESTRAN.TXT is "the database" in every name (database_reader.*, database_export.*,
#     database_commands.*); "directory" is left to folders.
# Console texts and file formats are untouched: only identifiers, include paths and file names.
# Usage: tools/rename_names.sh (from anywhere in the checkout), then build, test and commit.
set -eu
cd "$(git rev-parse --show-toplevel)"

move() {
  if [ -e "$1" ]; then git mv "$1" "$2"; fi
}
move src/database/database_writer.h src/database/work_file_writer.h
move src/database/database_writer.cpp src/database/work_file_writer.cpp
move src/database/pending_people.h src/database/held_people.h
move src/database/pending_people.cpp src/database/held_people.cpp
move src/lookup/directory_reader.h src/lookup/database_reader.h
move src/lookup/directory_reader.cpp src/lookup/database_reader.cpp
move src/lookup/directory_export.h src/lookup/database_export.h
move src/lookup/directory_export.cpp src/lookup/database_export.cpp
move src/run/directory_commands.h src/run/database_commands.h
move src/run/directory_commands.cpp src/run/database_commands.cpp
move tests/unit/directory_text_test.cpp tests/unit/lookup_text_test.cpp
move tests/e2e/directory_test.cpp tests/e2e/database_commands_test.cpp

code=$(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp' \
  'tools/*.h' 'tools/*.cpp')

# The stream of the held people in person order frees its name for the held people themselves; only
# before its new name is in the tree, so that a second run renames nothing twice.
if ! git grep -qw HeldPeopleInOrder -- src; then
  # shellcheck disable=SC2086
  sed -i -E 's/\bHeldPeople\b/HeldPeopleInOrder/g' $code
fi
# shellcheck disable=SC2086
sed -i -E \
  -e 's#"database/database_writer\.h"#"database/work_file_writer.h"#g' \
  -e 's#"database/pending_people\.h"#"database/held_people.h"#g' \
  -e 's#"lookup/directory_reader\.h"#"lookup/database_reader.h"#g' \
  -e 's#"lookup/directory_export\.h"#"lookup/database_export.h"#g' \
  -e 's#"run/directory_commands\.h"#"run/database_commands.h"#g' \
  -e 's/\bMergeSave\b/SaveTable/g' \
  -e 's/\bCountedBefore\b/RecordIdentity/g' \
  -e 's/\bDatabaseWriter\b/WorkFileWriter/g' \
  -e 's/\bStartDatabase\b/StartWorkFile/g' \
  -e 's/\bFinishDatabase\b/FinishWorkFile/g' \
  -e 's/\bReplaceDatabase\b/ReplaceWithWorkFile/g' \
  -e 's/\bPendingPeople\b/HeldPeople/g' \
  -e 's/\bPendingPerson\b/HeldPerson/g' \
  -e 's/\bPendingStream\b/HeldStream/g' \
  -e 's/\bPendingSource\b/HeldSource/g' \
  -e 's/\bPendingRun\b/HeldPeopleRun/g' \
  -e 's/\bStartPendingStream\b/StartHeldStream/g' \
  -e 's/\bNextPending\b/NextHeld/g' \
  -e 's/\bDropPendingPeople\b/DropHeldPeople/g' \
  -e 's/\bWritePendingPerson\b/WriteNewPerson/g' \
  -e 's/\bsaves(\.|->)pending\b/saves\1held/g' \
  -e 's/\bDirectoryReader\b/DatabaseReader/g' \
  -e 's/\bDirectoryEntry\b/DatabaseEntry/g' \
  -e 's/\bOpenDirectory\b/OpenDatabaseReader/g' \
  -e 's/\bExportDirectory\b/ExportDatabase/g' \
  -e 's/\bDirectoryCommandProblem\b/DatabaseCommandProblem/g' \
  -e 's/\bRunDirectoryCommand\b/RunDatabaseCommand/g' \
  -e 's/\bTakeDirectoryOption\b/TakeDatabaseOption/g' \
  -e 's/\bDirectoryCommand\b/DatabaseCommand/g' \
  -e 's/\bDirectoryText\b/LookupText/g' \
  $code

# The held people's own files: the record is `held`, its count of people in chunks `inChunks`.
for file in src/database/held_people.h src/database/held_people.cpp src/database/merge_save.h \
  src/database/merge_save.cpp src/database/one_merge.h src/database/one_merge.cpp; do
  [ -e "$file" ] || continue
  sed -i -E -e 's/\bpending\.held\b/pending.inChunks/g' -e 's/\bstd::size_t held = 0;/std::size_t inChunks = 0;/' \
    -e 's/\bpending\b/held/g' -e 's/\bPending\b/Held/g' "$file"
done
# The database command of the command line, and the fixture of the database commands' tests.
[ -e src/main/driver.cpp ] && sed -i -E 's/\bline\.directory\b/line.databaseCommand/g;
  s/^(  DatabaseCommand) directory;/\1 databaseCommand;/' src/main/driver.cpp
[ -e tests/e2e/database_commands_test.cpp ] && sed -i -E 's/\bDirectory\b/DatabaseAtHand/g;
  s/\bNodelistDirectory\b/NodelistDatabase/g; s/\bkDirectory\b/kDatabase/g' \
  tests/e2e/database_commands_test.cpp

# shellcheck disable=SC2086
clang-format -i $(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'fuzz/*.cpp')
