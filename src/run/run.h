// Everything that lives for the run of one packet, shared by its steps.
#pragma once

#include "database/merge_save.h"
#include "ledger/ledger.h"
#include "people/folx.h"
#include "run/settings.h"
#include "scan/run_counters.h"

struct Run {
  Settings settings;
  RunCounters counters;
  Folx folx;
  Saves saves;
  Ledger ledger;
};
