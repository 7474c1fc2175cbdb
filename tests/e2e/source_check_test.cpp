// The source check of CI (.ci/check-sources) on small trees: every way of reaching the operating
// system or the C library outside src/system and every include that breaks the layers is refused
// and named by file and line, and the look-alikes of the real code (the std::remove algorithm,
// members, names in comments and texts) pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "test_support.h"

namespace {

const std::string kCheck = std::string(KESTRAN_SOURCE_DIR) + "/.ci/check-sources";

struct CheckResult {
  int status = -1;
  std::string output;
};

// A tree with the folders of src, the file written at `path`, and the check's result on it.
CheckResult CheckTree(const std::string& path, const std::string& text) {
  TempDir tree;
  mkdir((tree / "src").c_str(), 0755);
  for (const char* folder : {"main", "run", "lookup", "scan", "ledger", "database", "nodelist",
                             "people", "text", "system"}) {
    mkdir((tree / "src/" + folder).c_str(), 0755);
  }
  WriteFileBytes(tree / path, text);
  CheckResult result;
  result.status = RunShellIn(tree.path, "sh '" + kCheck + "' . >output 2>&1");
  result.output = ReadFileBytes(tree / "output");
  return result;
}

TEST(SourceCheck, LookAlikesOfTheSystemCallsPass) {
  const std::string code =
      "#include \"system/files.h\"\n"
      "#include <algorithm>\n"
      "#include <cstring>\n"
      "#include <xxhash.h>\n"
      "// fopen(name), std::rename(a, b), std::system(command) and std::getenv(\"HOME\") in a\n"
      "// comment are no calls, nor are <iostream> and <cstdio>.\n"
      "void F(std::vector<int>& v, std::string_view t, std::string s, Ours* p) {\n"
      "  v.erase(std::remove(v.begin(), v.end(), 3), v.end());\n"
      "  v.erase(std::remove_if(std::begin(v), std::end(v), Odd), v.end());\n"
      "  t.remove_prefix(1);\n"
      "  if (s.front() == '\"') RemoveFile(s, \"std::remove(x); fopen(y)\");\n"
      "  ours::rename(s); s.remove(); p->system(); RenameOver(s, s);  // the file's name\n"
      "  stamp.time(); p->exit(); ours::getenv(s); ClockTime(); std::memcpy(buffer, t.data(), 3);\n"
      "  Report(\"printf(x); std::cout << y\");\n"
      "}\n";
  const CheckResult result = CheckTree("src/run/good.cpp", code);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  // src/system is where the operating system is reached.
  const CheckResult system = CheckTree("src/system/files.cpp",
                                       "#include <unistd.h>\n#include <fstream>\n"
                                       "void F() { std::rename(a, b); std::remove(p); }\n");
  EXPECT_EQ(system.status, 0) << system.output;
}

TEST(SourceCheck, EveryWayAroundTheSystemLayerIsRefused) {
  const std::string kOutside = ": the lines above reach the operating system outside src/system\n";
  const std::string kClimbs =
      ": the lines above include with \"../\": name the folder under src "
      "instead\n";
  struct Case {
    std::string path;
    std::string line;
    std::string message;  // after "ci"
  };
  const std::vector<Case> cases = {
      {"src/scan/bad.cpp", "std::remove(path.c_str());", kOutside},
      {"src/scan/bad.cpp", "  if (remove(name) != 0) return;", kOutside},
      {"src/scan/bad.cpp", "std::rename(from, to);", kOutside},
      {"src/main/bad.cpp", "if (std::system(command.c_str()) != 0) {}", kOutside},
      {"src/run/bad.cpp", "FILE* f = fopen(\"x\", \"r\");", kOutside},
      {"src/run/bad.h", "FILE* f = std::fopen(name.c_str(), \"r\");", kOutside},
      {"src/run/bad.cpp", "FILE* p = popen(command, \"r\");", kOutside},
      {"src/run/bad.cpp", "char* p = realpath(name, nullptr);", kOutside},
      {"src/text/bad.cpp", "namespace fs = std::filesystem;", kOutside},
      {"src/text/bad.cpp", "std::ifstream in(path);", kOutside},
      {"src/text/bad.cpp", "#include <filesystem>", kOutside},
      {"src/people/bad.cpp", "#include <unistd.h>", kOutside},
      {"src/people/bad.cpp", "if (errno == ENOENT) {}", kOutside},
      // The environment, the clock, the console, the locale's conversions, iconv and threads, and
      // every header of the C and POSIX libraries that reaches beyond the program.
      {"src/run/bad.cpp", "const char* home = std::getenv(\"HOME\");", kOutside},
      {"src/run/bad.cpp", "if (getenv(\"CI\") != nullptr) {}", kOutside},
      {"src/people/bad.cpp", "const auto now = std::time(nullptr);", kOutside},
      {"src/people/bad.cpp", "auto now = std::chrono::system_clock::now();", kOutside},
      {"src/main/bad.cpp", "std::cout << text;", kOutside},
      {"src/main/bad.cpp", "std::exit(1);", kOutside},
      {"src/text/bad.cpp", "std::snprintf(buffer, 3, \"%d\", 1);", kOutside},
      {"src/text/bad.cpp", "const double value = std::strtod(text, nullptr);", kOutside},
      {"src/lookup/bad.cpp", "iconv(handle, &in, &left, &out, &room);", kOutside},
      {"src/lookup/bad.cpp", "setlocale(LC_ALL, \"\");", kOutside},
      {"src/scan/bad.cpp", "std::thread worker(Work);", kOutside},
      {"src/run/bad.cpp", "#include <iostream>", kOutside},
      {"src/lookup/bad.cpp", "#include <iconv.h>", kOutside},
      {"src/text/bad.cpp", "#include <cstdio>", kOutside},
      {"src/text/bad.cpp", "#include <cstdlib>", kOutside},
      {"src/people/bad.cpp", "#include <ctime>", kOutside},
      {"src/scan/bad.cpp", "#include <thread>", kOutside},
      {"src/scan/bad.cpp", "#include <stdio.h>", kOutside},
      {"src/scan/bad.cpp", "#  include <pthread.h>  // <string>", kOutside},
      // A call after a quoted quote or an apostrophe in a text is still a call.
      {"src/scan/bad.cpp", "x = F('\"'); fopen(a, b);", kOutside},
      {"src/scan/bad.cpp", "const char* m = \"it's\"; std::rename(a, b);  // don't", kOutside},
      {"src/scan/bad.cpp", "#include \"../main/driver.h\"", kClimbs},
      {"src/run/bad.cpp", "#include \"system/../main/driver.h\"", kClimbs},
      {"src/database/bad.cpp", "#include \"scan/packet_scan.h\"",
       ": src/database includes src/scan, a folder above it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + ": " + c.line);
    const CheckResult result = CheckTree(c.path, "// a file\n" + c.line + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, c.path + ":2:" + c.line + "\nci" + c.message);
  }
}

}  // namespace
