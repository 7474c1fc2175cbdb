// kestran-database-check FILE: exits 0 when FILE is a whole database (see database_check.h), and
// 1 with what is wrong on standard error otherwise; for the fault scripts.
#include "database_check.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestran-database-check FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kestran-database-check: cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string database((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  const std::string problem = WholeDatabaseProblem(database);
  if (problem.empty()) return 0;
  std::cerr << argv[1] << ": " << problem << "\n";
  return 1;
}
