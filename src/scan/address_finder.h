// Finding the sender's network address, zone:net/node or zone:net/node.point.
#pragma once

#include <cstdint>
#include <string_view>

#include "people/person_record.h"
#include "scan/run_counters.h"
#include "text/fido_address.h"

// The first address in the text, as a left-to-right reading finds it without going back: a zone is
// the run of digits before a ":" that no failed address has used, and an address still being
// collected when the text ends does not count. A zone above maxZone (when maxZone is above 0) is
// rejected, counted in badZone, and the search goes on after its ":". Returns the address (a part
// of the text), empty when none.
std::string_view SearchAddress(std::string_view text, std::int64_t maxZone, std::int64_t& badZone);

// Searches the final 128-byte block of a message: on success stores the address into the person and
// counts withAddress, otherwise withoutAddress.
bool FindAddress(const char* finalBlock, PersonRecord& person, std::int64_t maxZone,
                 RunCounters& counters);
