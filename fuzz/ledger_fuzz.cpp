// The ledger's reader on any bytes: a ledger folder whose manifest, its copy, two runs and the
// filter are parts of the input, opened for a packet, looked up, committed and opened again.
//
// Input: one byte of options, then the parts separated by the four bytes "\n@@\n":
//   the manifest, run-1, run-2, the filter, and a ledger of the first layout (its one file).
//   options bit 0  the manifest's checksum is mended, so that its fields are read
//           bit 1  a database is there (otherwise none)
//           bit 2  the copy is the manifest (otherwise absent)
//           bit 3  the ledger is the first layout's file (otherwise the folder)
//
// Checks: a damaged ledger never stops the run; after the commit, the ledger opened again knows
// every identity the packet recorded, and a third opening finds nothing left to set aside.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ledger/ledger.h"
#include "ledger/ledger_bytes.h"
#include "system/stop.h"

namespace {

constexpr std::string_view kSeparator = "\n@@\n";

std::vector<std::string_view> Parts(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = bytes.find(kSeparator);
    parts.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) break;
    bytes.remove_prefix(at + kSeparator.size());
  }
  parts.resize(5);
  return parts;
}

Digest IdentityNumber(unsigned number) {
  Digest digest;
  digest.bytes[0] = static_cast<unsigned char>(number * 37);
  digest.bytes[15] = static_cast<unsigned char>(number);
  return digest;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory("ledger-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ClearScratchDirectory();
  const unsigned options = data[0];
  const std::vector<std::string_view> parts =
      Parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (options & 2) WriteScratchFile("KESTRAN.TXT", "Kestran by JNX v1.3:  file updated\r\n");
  if (options & 8) {
    WriteScratchFile("KESTRAN.TXT.seen", parts[4]);
  } else {
    mkdir("KESTRAN.TXT.seen", 0755);
    std::string manifest(parts[0]);
    if ((options & 1) && manifest.size() >= 8) {
      manifest.resize(manifest.size() - 8);
      PutNumber(manifest, Checksum(manifest), 8);
    }
    WriteScratchFile("KESTRAN.TXT.seen/manifest", manifest);
    if (options & 4) WriteScratchFile("KESTRAN.TXT.seen/manifest.copy", manifest);
    WriteScratchFile("KESTRAN.TXT.seen/run-1", parts[1]);
    WriteScratchFile("KESTRAN.TXT.seen/run-2", parts[2]);
    WriteScratchFile("KESTRAN.TXT.seen/filter", parts[3]);
  }
  try {
    auto ledger = std::make_unique<Ledger>();
    OpenLedger(*ledger, "KESTRAN.TXT", "KESTRAN.TXT", false);
    StartLedgerScan(*ledger, 1 << 16);
    std::vector<Digest> recorded;
    for (unsigned i = 0; i < 64; ++i) {
      const Digest identity = IdentityNumber(i);
      if (!KnownIdentity(*ledger, identity)) {
        RecordIdentity(*ledger, identity);
        recorded.push_back(identity);
      }
    }
    DatabaseState after = ledger->database;
    WriteLedgerCommit(*ledger, after, "");
    FinishLedgerCommit(*ledger);
    ledger = std::make_unique<Ledger>();
    OpenLedger(*ledger, "KESTRAN.TXT", "KESTRAN.TXT", false);
    StartLedgerScan(*ledger, 1 << 16);
    for (const Digest& identity : recorded) {
      if (!KnownIdentity(*ledger, identity)) FuzzCheckFailed("a recorded identity was lost");
    }
    if (ledger->repaired) FuzzCheckFailed("the commit left a part to set aside");
  } catch (const Stop&) {
    FuzzCheckFailed("a damaged ledger stopped the run");
  }
  return 0;
}
