// The data checksum: CRC-32 of each file read for a campaign, summed into CRC_CHECKSUM.
#include "shell/data_checksum.h"

#include "platform.h"
#include "protocol/protocol.h"
#include "shell/shell.h"

void CRC_reset() { CRC_CHECKSUM = 0; }

// Through the platform like every read of the game: the file the game reads (the shipped one where the player
// has none), and a file that cannot be read (missing, no regular file, too large) counts 0.
void CRC_addfile(const std::string& filename) {
  const FileBytes file = read_file_bytes(filename, FileKind::Any);
  CRC_CHECKSUM = checksum_add(CRC_CHECKSUM, file.ok ? crc32_bytes(file.bytes) : 0);
}

int CRC_get() { return CRC_CHECKSUM; }
