// Everything that lives for the whole run, shared by its steps.
#pragma once

#include "people/folx.h"
#include "run/settings.h"
#include "scan/run_counters.h"

struct Run {
  Settings settings;
  RunCounters counters;
  Folx folx;
  bool oldDatabaseMoved =
      false;  // a save made the old copy KESTRAN.TMP, which the clean-up deletes
};
