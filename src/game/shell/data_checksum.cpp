// The data checksum: CRC-32 of each file read for a campaign, summed into CRC_CHECKSUM.
#include "shell/data_checksum.h"

#include "protocol/protocol.h"
#include "shell/shell.h"

void CRC_reset() { CRC_CHECKSUM = 0; }

void CRC_addfile(const std::string& filename) { CRC_CHECKSUM = checksum_add(CRC_CHECKSUM, crc_file(filename)); }

int CRC_get() { return CRC_CHECKSUM; }
