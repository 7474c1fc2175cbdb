// The documentation against the program: every option of the code is in --help and in the manual's
// OPTIONS, and the README's first hour (Try it, Install it, Using the directory) runs as it is
// written, in a fresh copy of the source tree, with the outputs the README shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Every match of the regular expression's first group in the text.
std::set<std::string> Matches(const std::string& text, const std::string& expression) {
  std::set<std::string> found;
  const std::regex pattern(expression);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern);
       match != std::sregex_iterator(); ++match) {
    found.insert((*match)[1].str());
  }
  return found;
}

// The options the code compares an argument with, such as `argument == "--check"`.
std::set<std::string> OptionsOfTheCode() {
  std::string sources;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(KESTRAN_SOURCE_DIR "/src")) {
    if (entry.path().extension() == ".cpp") sources += ReadFileBytes(entry.path().string());
  }
  return Matches(sources, R"(== "(--?[a-z][a-z-]*)\")");
}

// The manual's section, from its .SH line to the next.
std::string ManualSection(const std::string& name) {
  const std::string manual = ReadFileBytes(KESTRAN_SOURCE_DIR "/doc/kestran.1");
  const std::size_t start = manual.find(".SH " + name + "\n");
  if (start == std::string::npos) return "";
  return manual.substr(start, manual.find("\n.SH ", start + 1) - start);
}

// A regular expression for the option as roff writes it, every "-" as "\-".
std::string InRoffPattern(const std::string& option) {
  std::string pattern;
  for (const char c : option) pattern += c == '-' ? std::string("\\\\-") : std::string(1, c);
  return pattern;
}

TEST(Documentation, EveryOptionOfTheCodeIsInTheHelpAndTheManual) {
  const std::set<std::string> code = OptionsOfTheCode();
  ASSERT_TRUE(code.count("--help") == 1 && code.count("-c") == 1) << "the code's options not read";
  TempDir dir;
  const RunResult help = RunKestranIn(dir.path, {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> inHelp = Matches(help.out, R"((?:^|[\s\[,|])(--?[a-z][a-z-]*))");
  EXPECT_EQ(inHelp, code) << "--help and the code name different options";
  const std::string options = ManualSection("OPTIONS");
  ASSERT_FALSE(options.empty());
  for (const std::string& option : code) {
    SCOPED_TRACE(option);
    // A line of the section in bold names the option: ".B \-\-check", ".BI \-\-output ".
    const std::regex named("\n\\.B[IR]? [^\n]*" + InRoffPattern(option) + "(?![a-z\\\\])");
    EXPECT_TRUE(std::regex_search(options, named)) << "not in the manual's OPTIONS";
  }
}

// A fenced block of a README section and the paragraph before it.
struct Block {
  std::string before;
  std::vector<std::string> lines;
};

// The fenced blocks of the README section that the heading begins.
std::vector<Block> SectionBlocks(const std::vector<std::string>& readme,
                                 const std::string& heading) {
  std::vector<Block> blocks;
  std::size_t i = 0;
  while (i < readme.size() && readme[i] != heading) ++i;
  std::string paragraph;
  bool blankBefore = false;
  for (++i; i < readme.size() && readme[i].rfind("## ", 0) != 0; ++i) {
    if (readme[i] != "```") {
      // The paragraph before a block is the last text that a blank line began.
      if (!readme[i].empty())
        paragraph = (blankBefore ? std::string() : paragraph) + readme[i] + "\n";
      blankBefore = readme[i].empty();
      continue;
    }
    Block block{paragraph, {}};
    for (++i; i < readme.size() && readme[i] != "```"; ++i) block.lines.push_back(readme[i]);
    blocks.push_back(block);
    paragraph.clear();
  }
  return blocks;
}

// The text as a terminal shows it and a README can write it: each line without the blanks at its
// end, and without the bell, which sounds rather than shows.
std::string AsShown(const std::string& text) {
  std::string result;
  for (std::string line : Lines(text)) {
    line.erase(std::remove(line.begin(), line.end(), '\a'), line.end());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    result += line + "\n";
  }
  return result;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += lines[i] + "\n";
  return text;
}

// Runs the shell script in the directory with HOME the test's `home` folder, through files of
// the test's directory.
int RunScript(const std::string& directory, const TempDir& temp, const std::string& script,
              RunResult& result) {
  WriteFileBytes(temp / "script.sh", "export HOME='" + temp / "home" + "'\n" + script + "\n");
  result.status = RunShellIn(directory, "sh '" + temp / "script.sh" + "' >'" + temp / "out.txt" +
                                            "' 2>'" + temp / "err.txt" + "'");
  result.out = ReadFileBytes(temp / "out.txt");
  result.err = ReadFileBytes(temp / "err.txt");
  return result.status;
}

// The README as a new user follows it: the commands of Try it and of Install it, the PATH line,
// then each command of Using the directory in scratch/, each output as the README shows it. The
// copy holds the tracked files of the source tree as they stand, as a fresh clone would; the
// examples that need a NODELIST setting, which the sample has not, are left out. Slow: it builds
// kestran, once, as the README's commands do (Install it builds again where Try it built).
TEST(Documentation, TheReadmeRunsAsWrittenInAFreshCopy) {
  for (const char* tool : {"git", "cmake", "ninja", "unzip"}) {
    if (RunShellIn("/", std::string("command -v ") + tool) != 0) {
      SKIP_OR_FAIL_IN_CI(std::string(tool) + " is not installed: the README's commands need it");
    }
  }
  if (RunShellIn(KESTRAN_SOURCE_DIR, "git rev-parse --is-inside-work-tree") != 0) {
    SKIP_OR_FAIL_IN_CI(
        "the source tree is no git checkout, so there is nothing to copy as a clone");
  }
  const std::vector<std::string> readme = Lines(ReadFileBytes(KESTRAN_SOURCE_DIR "/README.md"));
  const std::vector<Block> tryIt = SectionBlocks(readme, "## Try it");
  const std::vector<Block> installIt = SectionBlocks(readme, "## Install it");
  const std::vector<Block> using_ = SectionBlocks(readme, "## Using the directory");
  ASSERT_GE(tryIt.size(), 2u) << "Try it: its command and what it writes";
  ASSERT_EQ(tryIt[0].lines.size(), 1u);
  ASSERT_EQ(installIt.size(), 2u) << "Install it: its command and the PATH line";
  ASSERT_FALSE(using_.empty());

  TempDir temp;
  const std::string clone = temp / "kestran";
  const std::string home = temp / "home";
  ASSERT_EQ(RunShellIn(temp.path, "mkdir kestran home"), 0);
  ASSERT_EQ(RunShellIn(KESTRAN_SOURCE_DIR,
                       "git ls-files -z | tar --null -T - --ignore-failed-read -cf - | tar -C '" +
                           clone + "' -xf -"),
            0);

  // Try it: the build's lines, then what kestran writes and the 15 lines of the directory.
  RunResult tried;
  ASSERT_EQ(RunScript(clone, temp, "set -e\n" + tryIt[0].lines[0], tried), 0) << tried.err;
  const std::string writes = Joined(tryIt[1].lines, 0, tryIt[1].lines.size());
  const std::string out = AsShown(tried.out);
  const std::size_t at = out.find(writes);
  ASSERT_NE(at, std::string::npos) << "Try it does not write what the README shows:\n" << tried.out;
  EXPECT_EQ(Lines(out.substr(at + writes.size())).size(), 15u) << "the lines of KESTRAN.TXT";
  EXPECT_EQ(out.substr(at + writes.size()), AsShown(ReadFileBytes(clone + "/scratch/KESTRAN.TXT")));

  // Install it, then the PATH line before every command that follows.
  ASSERT_EQ(installIt[0].lines.size(), 1u);
  ASSERT_EQ(installIt[1].lines.size(), 1u);
  RunResult installed;
  ASSERT_EQ(RunScript(clone, temp, "set -e\n" + installIt[0].lines[0], installed), 0)
      << installed.err;
  EXPECT_TRUE(FileExists(home + "/.local/bin/kestran"));
  const std::string pathLine = installIt[1].lines[0];

  std::size_t commands = 0;
  for (const Block& block : using_) {
    // The examples on a nodelist or on the shared real packets need files the sample lacks.
    if (block.before.find("NODELIST=") != std::string::npos ||
        block.before.find("../shared/data/") != std::string::npos) {
      continue;
    }
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      if (block.lines[i].rfind("$ ", 0) != 0) continue;
      std::size_t end = i + 1;
      while (end < block.lines.size() && block.lines[end].rfind("$ ", 0) != 0) ++end;
      const std::string command = block.lines[i].substr(2);
      SCOPED_TRACE(command);
      RunResult result;
      RunScript(clone + "/scratch", temp, pathLine + "\n" + command, result);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(AsShown(result.out), Joined(block.lines, i + 1, end));
      ++commands;
    }
  }
  EXPECT_GE(commands, 3u) << "Using the directory: its commands not read";
}

}  // namespace
