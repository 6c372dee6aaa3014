// Start-up and release of the system socket library around the query
// reporter's socket. On Linux the socket calls need no library start-up, so
// both are empty; they stay as the pair the reporter calls.
#pragma once

// 0 on success (always, here).
inline int SDK_SocketStartup() { return 0; }

inline void SDK_SocketCleanup() {}
