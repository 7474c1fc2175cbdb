// kestran --check: every entry of the directory looked up in the FidoNet nodelist that NODELIST
// names.
#pragma once

#include "run/settings.h"

// Writes one line for each entry whose node (for a point, its boss node) the nodelist does not
// hold, or holds as Down or Hold, then the counts. Writes nothing to the database. Returns the
// exit status: 0 when the list holds every entry's node, 1 otherwise. Without NODELIST, or without
// the database or the nodelist, the run stops.
int CheckAgainstNodelist(const Settings& settings);
