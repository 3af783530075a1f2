// Numbers as the game writes them into its text files.
#pragma once

#include <string>

// The reading side (text_to_int, text_to_float, trim_blanks, lower_ascii) is the files' shared format.
#include "protocol/keyvalue.h"

// A float as text with 9 significant digits, trailing zeros kept (2.0 -> "2.00000000").
std::string float_text(float v);
