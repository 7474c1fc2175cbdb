// ADDRESSFROM="HEADERS": the sender's address as the packet's HEADERS.DAT records it, else the
// origin rule.
#pragma once

#include <cstdint>
#include <string_view>

#include "people/person_record.h"
#include "scan/headers_file.h"

// The FidoNet address of a SenderNetAddr value: the whole value, or the part before its "@" (a
// domain such as "@fidonet"), when that is zone:net/node or zone:net/node.point of numbers that fit
// 16 bits and it fits the database's 16 columns; empty otherwise (a QWK-net path such as
// "HUB/A/B", a name, nothing, an address too long for the field).
std::string_view FidoNetAddress(std::string_view senderNetAddr);

// The SenderNetAddr of the message's section, when it is a FidoNet address whose zone maxZone
// accepts: stored into the person and true. A zone above it counts in badZone. When it gives no
// address, the origin rule decides.
bool HeadersAddress(HeadersFile& headers, std::uint64_t headerOffset, PersonRecord& person,
                    std::int64_t maxZone, std::int64_t& badZone);
