/* A stand-in for the FIPS provider module where the platform ships none: a loadable
 * module whose provider entry refuses to start, so that the provider installation and
 * every attempt to use FIPS mode fail clearly instead of running without the provider. */
#include <openssl/core.h>

int OSSL_provider_init(const OSSL_CORE_HANDLE* handle, const OSSL_DISPATCH* in,
                       const OSSL_DISPATCH** out, void** provctx);

int OSSL_provider_init(const OSSL_CORE_HANDLE* handle, const OSSL_DISPATCH* in,
                       const OSSL_DISPATCH** out, void** provctx) {
  (void)handle;
  (void)in;
  *out = 0;
  *provctx = 0;
  return 0;
}
