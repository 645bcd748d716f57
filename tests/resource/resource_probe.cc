// Probe of the resource layer, carrying the test archive as its ".zip" section. What
// is decided once per process (the detected language, the first catalogue load, the OEM
// converter) and what writes below /var/lib (temporary directories, run inside the
// overlay sandbox) is tested through it. One mode per run; the result goes to stdout:
//
//   resource_probe languages              the language list, comma-separated
//   resource_probe find NAME...           the language FindLanguage reports for each
//   resource_probe errno                  errno after the first catalogue lookup
//   resource_probe oem HEX                the OEM conversion of the bytes, as hex units
//   resource_probe tempdirs               two removed directories and one kept
//   resource_probe bundle                 the CA bundle's location and whether it matches
//   resource_probe extract MEMBER TARGET  the extracted path or the error code
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/utf.h"
#include "resource/language.h"
#include "resource/oem_converter.h"
#include "resource/resource_files.h"
#include "resource/temp_resources.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "<path> <mode in octal>" of a directory, or "<path> missing".
std::string Describe(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return path + " missing";
  char mode[16];
  std::snprintf(mode, sizeof mode, " %o", st.st_mode & 07777);
  return path + mode;
}

int Languages() {
  std::string joined;
  for (const std::string& code : CopyLanguageList()) joined += (joined.empty() ? "" : ",") + code;
  std::printf("%s\n", joined.c_str());
  return 0;
}

int Find(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    char code[16] = {};
    ResourceArchive::FindLanguage(GetResourceArchive(), argv[i], code, sizeof code);
    std::printf("%s=%s\n", argv[i], code);
  }
  return 0;
}

int Errno() {
  errno = ENOENT;
  const char16_t* text = GetMessageStringW(MSG_SUCCESS);
  const int after = errno;
  std::printf("%d %d %s\n", ENOENT, after, text != nullptr ? "text" : "null");
  return 0;
}

int Oem(const char* hex) {
  std::string bytes;
  for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  Common::String out;
  const bool ok = ConvertFromOemCodepage(out, bytes.data(), bytes.size());
  std::printf("%s", ok ? "ok" : "failed");
  for (char16_t unit : out) std::printf(" %04X", static_cast<unsigned>(unit));
  std::printf("\n");
  return 0;
}

int TempDirs() {
  std::string first, second, kept;
  {
    EnterpriseInstaller::TemporaryDirectory a(true), b(true);
    EnterpriseInstaller::TemporaryDirectory c(false);
    first = Common::ConvertToUtf8(a.GetPath());
    second = Common::ConvertToUtf8(b.GetPath());
    kept = Common::ConvertToUtf8(c.GetPath());
    std::printf("during %s | %s | %s\n", Describe(first).c_str(), Describe(second).c_str(),
                Describe(kept).c_str());
  }
  std::printf("after %s | %s | %s\n", Describe(first).c_str(), Describe(second).c_str(),
              Describe(kept).c_str());
  return 0;
}

int Bundle() {
  std::string location;
  {
    CertificateBundle bundle;
    location = bundle.GetLocation();
    const bool same = ReadFile(location) == ReadFile("/etc/ssl/certs/ca-certificates.crt");
    std::printf("%s %s\n", location.c_str(), same ? "same" : "differs");
  }
  std::printf("after %s\n", Describe(location.substr(0, location.rfind('/'))).c_str());
  return 0;
}

int Extract(const char* member, const char* target) {
  EnterpriseInstaller::TemporaryResources resources(true);
  const Common::String dir = resources.GetPath();
  try {
    const Common::String path =
        resources.ExtractFile(Common::ConvertFromUtf8(member), Common::ConvertFromUtf8(target));
    const std::string narrow = Common::ConvertToUtf8(path);
    std::printf("extracted %s %s", narrow.substr(Common::ConvertToUtf8(dir).size()).c_str(),
                ReadFile(narrow).c_str());
  } catch (const Common::Error& error) {
    std::printf("error %X\n", error.Code());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "languages") return Languages();
    if (mode == "find") return Find(argc, argv);
    if (mode == "errno") return Errno();
    if (mode == "oem" && argc > 2) return Oem(argv[2]);
    if (mode == "tempdirs") return TempDirs();
    if (mode == "bundle") return Bundle();
    if (mode == "extract" && argc > 3) return Extract(argv[2], argv[3]);
  } catch (const Common::Error& error) {
    std::printf("error %X\n", error.Code());
    return 1;
  }
  std::fprintf(stderr, "usage: resource_probe MODE ...\n");
  return 2;
}
