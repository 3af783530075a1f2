// Fuzz target: the key/value text reader with every section selected, looked up, changed and saved.
#include <cstdint>
#include <cstdlib>

#include "files/parser.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_temp_dir();
  return 0;
}

namespace {

void look_up_everything(Parser& p) {
  if (p.size != static_cast<int>(p.content.size())) std::abort();
  for (std::size_t r = 0; r < p.content.size() && r < 40; ++r) {
    const auto& row = p.content[r];
    // Stored keys are trimmed and lower case already, so a look-up finds the first row with that key.
    const std::string* first = nullptr;
    for (const auto& other : p.content)
      if (other[0] == row[0]) {
        first = &other[1];
        break;
      }
    if (p.get(row[0], "\x01") != *first) std::abort();
    p.getint(row[0], 7);
    p.getfloat(row[0], 7.5f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_bytes("in.txt", data, size);
  ParserPtr p = Parser::create("in.txt", 0, ":", "//");
  if (!p) std::abort();  // the file exists, so there is a parser
  look_up_everything(*p);
  for (std::size_t i = 0; i < p->areas.size() && i < 64; ++i) {
    p->set_content(p->areas[i], static_cast<int>(i));
    look_up_everything(*p);
  }
  p->set_content("ALL", 0);
  if (!p->content.empty()) p->changeEntry(p->content.front()[0], "changed");
  p->saveList("out.txt");
  if (!Parser::create("out.txt", 0, ":", "//")) std::abort();
  return 0;
}
