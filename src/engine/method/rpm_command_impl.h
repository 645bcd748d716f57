// Inside the rpm command runner: how long rpm may be silent before its progress is taken as
// finished, which tests shorten.
#pragma once

// Milliseconds; the default is 10 seconds.
void SetRpmSilenceForTesting(int milliseconds);
