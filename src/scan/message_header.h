// The byte layout of a QWK message header: the first 128-byte block of every message in
// MESSAGES.DAT. Offsets count from 0; text fields are left-aligned and filled out with blanks.
//
//   offset  width  field
//        0      1  status
//        1      7  message number, decimal
//        8      8  date, MM-DD-YY
//       16      5  time, HH:MM
//       21     25  To
//       46     25  From
//       71     25  subject
//       96     12  password
//      108      8  reference number
//      116      6  block count, decimal, the header block included
//      122      1  active flag, 0xE1
//      123      2  conference number, little-endian binary
//      125      2  logical message number, binary
//      127      1  blank
#pragma once

#include <cstddef>

// MESSAGES.DAT is read and written in blocks of this size; a message is its header block and its
// text blocks.
constexpr std::size_t kBlockSize = 128;

struct HeaderField {
  std::size_t at;
  std::size_t width;
};

constexpr HeaderField kNumberField{1, 7};
constexpr HeaderField kDateField{8, 8};
constexpr HeaderField kTimeField{16, 5};
constexpr HeaderField kToField{21, 25};
constexpr HeaderField kFromField{46, 25};
constexpr HeaderField kSubjectField{71, 25};
constexpr HeaderField kBlockCountField{116, 6};
constexpr std::size_t kActiveFlagAt = 122;
constexpr std::size_t kConferenceAt = 123;
constexpr std::size_t kLogicalNumberAt = 125;
