// gen-library --parts N --seed S [--variant NAME] [--manifest FILE] OUT.sqlite3
//
// Writes a deterministic sample parts library (see generator.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/gen-library/generator.h"

namespace {

// Returns 2 so that main can hand the result straight back as the exit status; --help takes this
// path too, so it also prints to stderr and exits with 2.
int usage() {
  std::fprintf(stderr, "usage: gen-library --parts N --seed S [--variant NAME] [--manifest FILE] OUT.sqlite3\nvariants:\n");
  for (const auto& [name, about] : qm::gen::variants()) std::fprintf(stderr, "  %-18s %s\n", name.c_str(), about.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qm::gen::Options options;
  std::string out, manifest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag that is the last argument has no value, matches none of the value branches and ends
    // in the usage text.
    const bool has_value = i + 1 < argc;
    if (a == "--parts" && has_value) options.parts = std::atoll(argv[++i]);
    else if (a == "--seed" && has_value) options.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--variant" && has_value) options.variant = argv[++i];
    else if (a == "--manifest" && has_value) manifest = argv[++i];
    else if (a == "--help" || a == "-h") return usage();
    else if (!a.empty() && a[0] != '-' && out.empty()) out = a;
    else return usage();
  }
  if (out.empty()) return usage();
  // Exit status 1 means the generation itself failed, while 2 means the command line was not
  // understood.
  if (auto st = qm::gen::generate(options, out, manifest); !st) {
    std::fprintf(stderr, "gen-library: %s\n", st.error().message.c_str());
    return 1;
  }
  return 0;
}
