// The copy-out rule of the plain-function interface: a text goes into the caller's buffer
// with its terminating zero; the needed size (length + 1) is stored first in every case.
//
//   Osk::CopyStringOut(home, buffer, size, needed);   // throws code 11 or 1
#pragma once

#include <cstddef>
#include <string>

namespace Osk {

// Throws OskErrorException code 11 when size is below the needed size, code 1 when the
// buffer or the needed-size pointer is absent; a failed copy leaves the buffer untouched.
void CopyStringOut(const std::string& text, char* buffer, std::size_t size, std::size_t* needed);

}  // namespace Osk
