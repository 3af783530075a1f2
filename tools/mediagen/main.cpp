// Entry of the media generator: mediagen [--list FILE] RUN_TREE [CONTACT_SHEET.png] writes every picture and sound of the game.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "mediagen.h"

namespace {

// The build checks this list for missing files, so it is written only after a run that made them all.
bool write_list(const std::string& path, const std::vector<std::string>& files) {
  // The list goes to a file beside the target that is then renamed over it; on any failure the
  // rename is skipped, so the old list stays as it was.
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  bool ok = true;
  // The fprintf comes before "&& ok", so the remaining lines are still written after one fails.
  for (const auto& file : files) ok = std::fprintf(f, "%s\n", std::filesystem::absolute(file).c_str()) > 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string list;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A trailing "--list" with no value after it counts as a positional argument.
    if (a == "--list" && i + 1 < argc) {
      list = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  // One run tree is required and a contact sheet path is optional; anything else exits with 2.
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: mediagen [--list FILE] RUN_TREE [CONTACT_SHEET.png]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  mediagen::Output out(args[0]);
  try {
    mediagen::generate_images(out);
    mediagen::generate_sounds(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mediagen: %s\n", e.what());
    return 1;
  }
  // Write errors are collected instead of thrown, so the whole run finishes before failing here,
  // with no contact sheet or list.
  if (!out.failures().empty()) {
    std::fprintf(stderr, "mediagen: failed, %zu file(s) not written (the first: %s)\n", out.failures().size(),
                 out.failures().front().c_str());
    return 1;
  }
  std::vector<std::string> made = out.files();
  if (args.size() > 1) {
    if (!mediagen::write_contact_sheet(out, args[1])) {
      std::fprintf(stderr, "mediagen: could not write the contact sheet %s\n", args[1].c_str());
      return 1;
    }
    made.push_back(args[1]);
  }
  // The list comes last, so it exists only after every earlier step succeeded.
  if (!list.empty() && !write_list(list, made)) {
    std::fprintf(stderr, "mediagen: could not write the list of files %s\n", list.c_str());
    return 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("mediagen: %d files written, %d unchanged, %.1f s\n", out.written(), out.unchanged(), secs);
  return 0;
}
