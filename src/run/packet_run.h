// The packets of one run, one after another, under one lock on the database and the work
// directory.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

// Checks that the database is none of the run's other files, locks the database and the work
// directory (a run that finds either locked stops at once), removes what a killed run left, then
// runs each packet: unpacking, scan, saves and clean-up. A stop inside a packet ends that packet
// only, which leaves the database as it was before it. Returns the exit status: 1 when a packet
// stopped, 0 otherwise.
int RunPackets(const Settings& settings, const std::vector<std::string>& packetNames);
