// One trace-log line with the program's search path, written where a later step may run
// tools found through it.
//
//   TracePath("Main start");    // "Main start:Trace PATH, PATH=/usr/sbin:/usr/bin"
#pragma once

// "<label>:Trace PATH, PATH=<PATH>" ("EMPTY" for a missing label or variable).
void TracePath(const char* label);
