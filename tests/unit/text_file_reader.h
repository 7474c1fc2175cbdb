// A file holding given bytes, open in a line reader the way the program reads its text files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "system/files.h"
#include "test_support.h"
#include "text/line_reader.h"

struct TextFileReader {
  TempDir dir;
  std::string path;
  OpenFile file;
  LineReader reader;

  explicit TextFileReader(std::string_view bytes, std::string_view name = "lines.txt")
      : path(dir / name) {
    WriteFileBytes(path, bytes);
    EXPECT_EQ(OpenForReading(path, file), SystemError::kNone) << path;
    StartLineReader(reader, file, path);
  }
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
};
