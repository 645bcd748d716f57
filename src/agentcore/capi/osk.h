/* The plain-function interface of the agent-core client library: error records, the
 * process-wide settings, requests, responses, proxy records and key pairs. Every function
 * that can fail returns a new osk_error_t that the caller frees with osk_error_free, or
 * NULL for success; an absent required pointer gives code 1 and nothing else happens.
 * Texts are zero-terminated UTF-8; records handed out belong to the caller.
 *
 *   char home[256];
 *   size_t needed = 0;
 *   osk_error_t* e = osk_get_home_path(home, sizeof home, &needed);
 *   if (e != NULL) { fprintf(stderr, "%s\n", e->message); osk_error_free(e); }
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* One byte: 0 false, 1 true. */
typedef uint8_t osk_bool_t;

/* The details of an error record: a key-ordered map of texts with an entry array. */
typedef struct osk_error_details osk_error_details_t;

typedef struct osk_error_detail {
  const char* key;
  const char* value;
} osk_error_detail_t;

/* The error record. Texts are owned by the record; absent ones are NULL. */
typedef struct osk_error {
  uint32_t code;
  int32_t http_status; /* 0 when the failure had no HTTP answer */
  char* message;
  char* domain; /* the error domain the service reported */
  char* reason; /* the service's error code, or the HTTP status in decimal */
  char* debug;  /* the service's debug message */
  osk_error_details_t* details;
} osk_error_t;

/* Asked whether a failed attempt that is not retryable by itself shall be retried:
 * the failure (owned by the library), the milliseconds since the operation began and the
 * context; nonzero asks for another attempt. */
typedef osk_bool_t (*osk_retry_callback_t)(const osk_error_t* error, uint32_t elapsed_ms,
                                           void* context);
/* Asked during a transfer with libcurl's counts; setting *cancel to 1 aborts it (code 12). */
typedef void (*osk_cancel_callback_t)(int64_t download_total, int64_t downloaded,
                                      int64_t upload_total, int64_t uploaded, osk_bool_t* cancel,
                                      void* context);
/* Receives each log line of the library (without a line end) in place of standard output. */
typedef void (*osk_log_callback_t)(const char* line, void* context);
/* Asked for each entry of a verified token's "scope" claim (tid, rn, rp, role; absent ones
 * as empty texts, valid during the call only); nonzero accepts the entry. */
typedef osk_bool_t (*osk_scope_callback_t)(const char* tid, const char* rn, const char* rp,
                                           const char* role, void* context);
typedef void (*osk_header_callback_t)(const char* name, const char* value, void* context);
typedef void (*osk_body_callback_t)(const void* data, size_t length, void* context);

#ifdef __cplusplus
namespace Osk {
struct OskRequest;
struct OskResponse;
class RsaKeyPair;
}  // namespace Osk
typedef Osk::OskRequest osk_http_request_t;
typedef Osk::OskResponse osk_http_response_t;
typedef Osk::RsaKeyPair osk_key_pair_t;
#else
typedef struct osk_http_request osk_http_request_t;
typedef struct osk_http_response osk_http_response_t;
typedef struct osk_key_pair osk_key_pair_t;
#endif

/* The client handle; made and freed by the client functions. */
typedef struct osk_client osk_client_t;

/* 0: a cloud registration; 1: any other. */
typedef int32_t osk_server_type;

/* Registration options, owned by the caller and only read by the library. */
typedef struct osk_register_info {
  const char* server; /* required */
  osk_server_type server_type;
  const char* zmq_public_key;
  const char* tenant_id;
  const char* cluster_id;
  const char* deployment_tag;
  const char* oauth_client_secret;
  osk_bool_t clean;
  const char* origin;
} osk_register_info;

/* Proxy settings in one block: the three texts follow the record; no_proxy holds host
 * names separated by ",". Never NULL texts. */
typedef struct osk_http_proxy {
  char* http;
  char* https;
  char* no_proxy;
} osk_http_proxy_t;

#ifdef __cplusplus
extern "C" {
#endif

/* Errors. osk_error_code_text stores the needed size (length + 1) first, then returns 0
 * after copying, 11 for a short buffer, 1 for an absent buffer or needed-size pointer. */
uint32_t osk_error_code_text(uint32_t code, char* buffer, size_t size, size_t* needed);
osk_error_t* osk_error_new(uint32_t code);
osk_error_t* osk_error_new_with_message(uint32_t code, const char* message);
osk_bool_t osk_error_free(osk_error_t* error);
const osk_error_details_t* osk_error_get_details(const osk_error_t* error);
size_t osk_error_details_count(const osk_error_details_t* details);
const osk_error_detail_t* osk_error_details_get(const osk_error_details_t* details, size_t index);
const char* osk_error_details_find(const osk_error_details_t* details, const char* key);

/* Process-wide settings, meant to be set from one thread before clients are made. */
osk_error_t* osk_set_home_path(const char* path);
osk_error_t* osk_set_unit_name(const char* unit);
osk_error_t* osk_set_reconnect_policy(uint32_t time_limit_ms, osk_retry_callback_t callback,
                                      void* context);
osk_error_t* osk_set_default_http_timeout(uint32_t timeout_ms);
/* Log lines of a level from 0 (error) to the threshold are written; 0 by default. */
osk_error_t* osk_set_log_threshold(int32_t threshold);
/* A sink takes the log lines instead of standard output; NULL restores standard output. */
osk_error_t* osk_set_log_sink(osk_log_callback_t sink, void* context);

/* The agent-core home directory, copied out (code 11 for a short buffer). */
osk_error_t* osk_get_home_path(char* buffer, size_t size, size_t* needed);

/* Requests. */
osk_error_t* osk_http_request_new(const char* method, const char* path, const void* body,
                                  size_t length, osk_http_request_t** request);
osk_error_t* osk_http_request_free(osk_http_request_t* request);
osk_error_t* osk_http_request_add_header(osk_http_request_t* request, const char* name,
                                         const char* value);
osk_error_t* osk_http_request_set_retry_policy(osk_http_request_t* request, uint32_t time_limit_ms,
                                               osk_retry_callback_t callback, void* context);
osk_error_t* osk_http_request_set_timeout(osk_http_request_t* request, uint32_t timeout_ms);
osk_error_t* osk_http_request_set_cancel_callback(osk_http_request_t* request,
                                                  osk_cancel_callback_t callback, void* context);

/* Responses. The header visitor skips lines without ':' and lines with an empty value. */
osk_error_t* osk_http_response_free(osk_http_response_t* response);
osk_error_t* osk_http_response_get_status(const osk_http_response_t* response, int32_t* status);
osk_error_t* osk_http_response_get_headers(const osk_http_response_t* response,
                                           osk_header_callback_t callback, void* context);
osk_error_t* osk_http_response_get_body(const osk_http_response_t* response,
                                        osk_body_callback_t callback, void* context);

/* Proxy records (absent texts become empty ones) and key pairs. */
osk_http_proxy_t* osk_http_proxy_new(const char* http, const char* https, const char* no_proxy);
void osk_http_proxy_free(osk_http_proxy_t* proxy);
osk_error_t* osk_key_pair_free(osk_key_pair_t* key_pair);

/* Proxy settings of the service, through a client, or without one (client NULL) from the
 * agent-core files below the home directory: var/ostrel/http-proxy.yaml, falling back to
 * the "env" keys of etc/ostrel.yaml (code 17 when neither file exists). */
osk_error_t* osk_client_get_proxy(osk_client_t* client, osk_http_proxy_t** proxy);
osk_error_t* osk_client_set_proxy(osk_client_t* client, const osk_http_proxy_t* proxy);

#ifdef __cplusplus
}
#endif
