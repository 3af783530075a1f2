// The checksum of a campaign's data files, carried by highscore entries to tell equal maps apart.
#pragma once

#include <string>

void CRC_reset();
// Adds the CRC-32 of a file (0 for a file that cannot be read) to CRC_CHECKSUM, wrapping at 32 bits.
void CRC_addfile(const std::string& filename);
int CRC_get();
