// Numbers written as the text of data and save files.
#include "files/numtext.h"

#include <cstdio>

std::string float_text(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#.9g", static_cast<double>(v));
  return buf;
}
