// Directory change notification of posix_dir: one process-wide thread polls the
// modification time of every watched directory (all of them about once a second, each at
// least 100 ms after the one before) and calls a watch's callback when it changed; a
// missing directory counts as a time of its own, so its creation or removal is a change.
//
//   dir->EnableNotification(callback);   // posix_dir.h; the thread starts with the first watch
//   ...                                  // callback->OnDirectoryChanged(d) on the thread
//   dir->RearmNotification();            // watch again
//
// The thread runs until the process exits, when StopDirNotification ends it.
#pragma once

#include <cstdint>
#include <string>

class dir_notification_callback;

// One watch, shared by the watching directory and the directory object a running callback
// is given; guarded by the service's mutex.
struct DirNotificationRecord {
  std::string path;  // what is polled (links followed)
  dir_notification_callback* callback = nullptr;
  // The last modification time seen: (0, -1) nothing seen yet, (0, -2) no directory.
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = -1;
  bool queued = false;
  std::uint64_t references = 1;  // the watching directory and a callback in progress
  DirNotificationRecord* previous = nullptr;
  DirNotificationRecord* next = nullptr;

  // Calls the callback with a directory object for `path` that shares this record.
  void Report(dir_notification_callback& to);
};

// Stops the polling thread and waits for it (run at process exit). Watches still queued
// then are failed checks ("CurrentNotification == 0", "NotificationCount == 0"), as is a
// thread that cannot be joined ("!res"), for instance when called from a callback. A later
// watch starts a new thread.
void StopDirNotification();
