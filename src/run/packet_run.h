// The packets of one run, one after another, under one lock on the database's, the work and the
// current directory.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

// A packet of the command line: the name the run builds its path from, and the argument as it was
// typed (trimmed the same way, letter case kept), which the messages about it name.
struct PacketArgument {
  std::string name;
  std::string typed;
};

// Checks that the database is none of the run's other files and that no packet is one of them
// (either stops the run before any packet), locks the database's, the work and the current
// directory (a run that finds one locked stops at once), removes what a killed run left, then runs
// each packet: unpacking, scan, saves and clean-up. A stop inside a packet ends that packet only,
// which leaves the database as it was before it. Returns the exit status: 1 when a packet stopped,
// 0 otherwise.
int RunPackets(const Settings& settings, const std::vector<PacketArgument>& packets);
