// The FidoNet nodelist (NODELIST.nnn, nnn the day of the year it was published): one line per
// system, "keyword,number,name,location,sysop,phone,baud,flags...", with underscores for blanks
// and ";" before comments. A Zone, Region or Host line sets the zone or the net of the lines after
// it and is itself node 0 of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.h"

enum class NodeKeyword : std::uint8_t { kNone, kZone, kRegion, kHost, kHub, kPvt, kHold, kDown };

// A node's address zone:net/node; the numbers of a nodelist are 16 bits wide.
struct NodeAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
};

struct NodelistEntry {
  NodeAddress address;
  NodeKeyword keyword = NodeKeyword::kNone;
  std::string systemName;  // underscores made blanks
  std::string location;
  std::string sysop;
};

// The keyword as the nodelist writes it ("Down"); empty for a plain node.
std::string_view KeywordText(NodeKeyword keyword);
// "2:5020/400".
std::string AddressText(const NodeAddress& address);

// The node an address of the directory names: zone:net/node itself, or for a point
// zone:net/node.point its boss node zone:net/node. False when the text is no such address or a
// number does not fit 16 bits.
bool NodeOfAddress(std::string_view address, NodeAddress& node);

// The date a nodelist gives itself in its first line, ";A FidoNet Nodelist for Friday, May 2, 2014
// -- Day number 122 : 22374" (the network's name and the letter case of the words may differ).
struct NodelistDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int dayNumber = 0;
};
// False when the line is no such header.
bool ReadNodelistHeader(std::string_view firstLine, NodelistDate& date);

// The path NODELIST names. A name whose extension is ".*" or ".nnn" (in any letter case) stands
// for the newest of the regular files beside it named so with a day of the year, 001 to 366 (the
// name in any letter case): the one whose header line gives the latest date, the day number
// breaking ties, and of two alike the first name in byte order. A file whose first line is no
// header is passed over with a warning on standard error. The name as it stands when no file is
// left, or when it has neither extension.
std::string ResolveNodelistName(const std::string& name);

// Reads the nodelist once, front to back, through a large buffer, and gives every entry, in the
// order of the file, with its full address. Lines that are no entry (comments, a number that is
// not one, a keyword that is none of the list's, a node line before the first Zone line, a line
// longer than 4096 bytes) are passed over; a Ctrl-Z ends the file. A file that cannot be read
// stops the run with the standard failure text.
void ReadNodelist(const std::string& path, const std::function<void(const NodelistEntry&)>& each);

// The nodelist's entries by address, 16 bytes each, for looking up many addresses. At most
// kMostIndexedNodes: a file with more is no nodelist, and indexing it stops the run.
struct IndexedNode {
  std::uint64_t lineOffset = 0;  // where the entry's line begins in the file
  NodeAddress address;
  NodeKeyword keyword = NodeKeyword::kNone;
};
struct NodelistIndex {
  std::string path;
  OpenFile file;                   // kept open for the lookups of the names
  std::vector<IndexedNode> nodes;  // in address order; of two entries of one address, the first
};
constexpr std::size_t kMostIndexedNodes = 1 << 20;

void IndexNodelist(NodelistIndex& index, const std::string& path);
// The node's entry in the index; nullptr when the list does not hold it.
const IndexedNode* FindIndexedNode(const NodelistIndex& index, const NodeAddress& address);
// The node's whole entry, its names read from its line in the file; false when the list does not
// hold it.
bool FindNode(const NodelistIndex& index, const NodeAddress& address, NodelistEntry& entry);
