/*
 * Looks up each OpenSSL file name by its key in the string resources and passes a built-in default
 * for an absent one. Callers should use these functions instead of literal names, or a renamed set
 * would not be found.
 */
#include "setup/install/openssl_names.h"

#include "resource/string_resource.h"

std::string OpenSslConfigName() {
  return FindStringResourceUtf8("openssl_cnf_name", "openssl.cnf");
}

std::string OpenSslFipsConfigName() {
  return FindStringResourceUtf8("openssl_cnf_name_fips", "openssl_fips.cnf");
}

std::string OpenSslNoFipsConfigName() {
  return FindStringResourceUtf8("openssl_cnf_name_nofips", "openssl_nofips.cnf");
}

std::string FipsModuleName() { return FindStringResourceUtf8("fips_dll_name", "fips.so"); }

std::string FipsModuleConfigName() {
  return FindStringResourceUtf8("fips_module_cnf_name", "fipsmodule.cnf");
}

std::string OpenSslCommandName() {
  return FindStringResourceUtf8("openssl_exe_target_name", "openssl");
}

std::string OpenSslCommandMemberName() {
  return FindStringResourceUtf8("openssl_exe_name", "openssl");
}
