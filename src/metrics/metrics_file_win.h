// The .prom file's file-system calls on Windows (metrics_file.h decides when
// and what). Only *_win.cpp files include this header.
#pragma once

#include "metrics/metrics_file.h"

namespace morvane {

// write_flushed by CreateFileW, WriteFile and FlushFileBuffers; replace by
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// remove by DeleteFileW; rewrite_in_place by CreateFileW with TRUNCATE_EXISTING
// and every sharing mode; pause by Sleep. Paths are UTF-8.
MetricsFileOps SystemMetricsFileOps();

}  // namespace morvane
