// The names the program reaches in its run-time libraries without linking them, as the list
// bound_functions.txt gives them (the generated table): every function has an entry point
// of the program's own under its name that binds on its first call; a data object is
// asked for with BoundData.
//
//   for (const BoundName& bound : BoundNames()) std::puts(bound.name);   // "poptGetContext"
#pragma once

#include <span>

struct BoundName {
  const char* library;  // "popt", "newt"
  const char* name;
  bool data;  // a data object (no entry point)
};

// Every listed name, in the list's order.
std::span<const BoundName> BoundNames();
