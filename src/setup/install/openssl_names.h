// The file names of the OpenSSL set the program carries (configuration link and its two
// targets, FIPS provider, provider configuration, the openssl command), from the named
// strings of the resource archive; the shipped names when a string is absent.
//
//   std::string link = dir + "/" + OpenSslConfigName();     // "openssl.cnf"
#pragma once

#include <string>

std::string OpenSslConfigName();         // openssl_cnf_name: "openssl.cnf"
std::string OpenSslFipsConfigName();     // openssl_cnf_name_fips: "openssl_fips.cnf"
std::string OpenSslNoFipsConfigName();   // openssl_cnf_name_nofips: "openssl_nofips.cnf"
std::string FipsModuleName();            // fips_dll_name: "fips.so"
std::string FipsModuleConfigName();      // fips_module_cnf_name: "fipsmodule.cnf"
std::string OpenSslCommandName();        // openssl_exe_target_name: "openssl"
std::string OpenSslCommandMemberName();  // openssl_exe_name: "openssl", the archive member
