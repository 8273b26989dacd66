#pragma once

namespace vant {

// The program and the tool hold passwords in memory: their processes write no core dump, and no
// other process of the same user may read their memory (ptrace, /proc/<pid>/mem), as password
// managers do. Called first thing in main; each program started again (the legacy reader) calls
// it too, since the setting does not survive exec.
void keepMemoryPrivate();

} // namespace vant
