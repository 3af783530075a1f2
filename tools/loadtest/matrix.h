// pellaron-loadtest's table of reads and inserts at several client counts, with the HTTP stack's own figures beside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MatrixOptions {
  std::string db;          // the table grown here; without `ports`, the services are started on it here
  std::vector<int> ports;  // services already running
  int instances = 1;       // services started on `db`
  int threads = 8;         // each one's --threads
  std::string game, map;
  int32_t checksum = 0;
  double seconds = 3;  // per row, and as long again for the baseline
};

// Adds random records through the store's bulk path until `map` has `records`.
bool preload(const MatrixOptions& o, int records);
// Prints the table; 0 when no request failed.
int run_matrix(const MatrixOptions& o);
