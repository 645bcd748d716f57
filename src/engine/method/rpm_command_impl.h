// Inside the rpm command runner: how long rpm may be silent before its progress is taken as
// finished, which tests of this folder shorten; a new run has the default again.
#pragma once

// Milliseconds; the default is 10 seconds.
int& RpmSilenceMilliseconds();
