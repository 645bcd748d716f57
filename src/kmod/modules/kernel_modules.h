// The agent's kernel modules in the running kernel: the dry-run load test, the use count
// from the module table, unloading (the snapshot module after signalling the processes
// that hold its control device open, the old block-device module before its package is
// updated) and the snapshot module's answer whether it matches the kernel.
//
//   unsigned count = 0;
//   if (GetModuleUseCount("tvblk26", &count) && count == 0) RmModModule("tvblk26");
//   if (!DoRmModBlkshot(SIGTERM)) DoRmModBlkshot(SIGKILL);
//
// Nothing here raises except UnloadOldTvblkModule (FatalError for a module in use).
#pragma once

// True when the module would load ("modprobe -n"). When "depmod -a", run once per
// process, failed, every module fails without a command being run.
bool CheckModuleLoadable(const char* module);

// True when the module table lists a module of exactly that name; its use count is
// stored when `count` is given.
bool GetModuleUseCount(const char* module, unsigned* count);

// True when the module is not loaded or rmmod unloaded it (at most 5 runs); false at once
// when it is in use.
bool RmModModule(const char* module);

// Unloads blkshot26, sending `signal` to each process that lsof names as a holder of its
// control device first (only process ids 2 to pid_max, never this process); true when it
// is not loaded or was unloaded (at most 5 attempts).
bool DoRmModBlkshot(int signal);

// Unloads the old tvblk26 before its package is updated; true when the update may go on.
// `busy` is set when the module stays in memory (left there because of `skip`, or rmmod
// failed). Raises FatalError when the module is in use and `skip` is not set.
bool UnloadOldTvblkModule(bool skip, bool& busy);

// Bit 0 of the state flags of the loaded snapshot module (asked through its control
// device); false when the device is absent or the request fails.
bool IsBlkshotMatchesKernel();
