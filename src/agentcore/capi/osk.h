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

/* Clients. osk_client_connect_sso makes a client and connects it by single sign-on: the
 * direct cloud client when OST_SERVERLESS holds a nonzero integer, else the client of the
 * local agent-core service (whose connection is retried by the reconnect policy). A
 * failure stores nothing. Every other function refuses a handle without a client (code 6).
 * Copy-out functions store the needed size first: code 11 for a short buffer. */
osk_error_t* osk_client_connect_sso(osk_client_t** client);
osk_error_t* osk_client_free(osk_client_t* client);

osk_error_t* osk_client_get_auth_token(osk_client_t* client, const char* scope, char* buffer,
                                       size_t size, size_t* needed);
osk_error_t* osk_client_get_global_auth_token(osk_client_t* client, const char* scope, char* buffer,
                                              size_t size, size_t* needed);
osk_error_t* osk_client_get_oauth2_id(osk_client_t* client, char* buffer, size_t size,
                                      size_t* needed);
osk_error_t* osk_client_get_oauth2_secret(osk_client_t* client, char* buffer, size_t size,
                                          size_t* needed);
/* Verifies a token presented to a unit (its bytes need no terminating zero); with a
 * callback each entry of its "scope" claim is offered, and one must be accepted. */
osk_error_t* osk_client_verify_auth_token(osk_client_t* client, const char* token, size_t length,
                                          osk_scope_callback_t callback, void* context);
/* Tells the service where the unit listens: port 0, an empty host and an unset unit name
 * are refused with code 6. */
osk_error_t* osk_client_notify_ready(osk_client_t* client, const char* host, uint16_t port);
osk_error_t* osk_client_get_server_location(osk_client_t* client, char* buffer, size_t size,
                                            size_t* needed);
osk_error_t* osk_client_get_server_id(osk_client_t* client, char* buffer, size_t size,
                                      size_t* needed);

/* Registration. The options and their server are required. */
osk_error_t* osk_client_register_user_credentials(osk_client_t* client, const char* user,
                                                  const char* password,
                                                  const osk_register_info* options);
osk_error_t* osk_client_register_token(osk_client_t* client, const char* token,
                                       const osk_register_info* options);
/* The user id may be NULL. */
osk_error_t* osk_client_register_refresh_token(osk_client_t* client, const char* refresh_token,
                                               const char* client_id, const char* user_id,
                                               const char* server_url,
                                               const osk_register_info* options);
osk_error_t* osk_client_refresh_registration(osk_client_t* client);
osk_error_t* osk_client_is_registered(osk_client_t* client, osk_bool_t* registered);
/* Stores 0 for a cloud registration, 1 for any other. */
osk_error_t* osk_client_registration_get_server_type(osk_client_t* client, osk_server_type* type);
osk_error_t* osk_client_registration_get_server_address(osk_client_t* client, char* buffer,
                                                        size_t size, size_t* needed);
osk_error_t* osk_client_registration_get_tenant_id(osk_client_t* client, char* buffer, size_t size,
                                                   size_t* needed);
osk_error_t* osk_client_registration_get_tenant_uuid(osk_client_t* client, char* buffer,
                                                     size_t size, size_t* needed);
osk_error_t* osk_client_registration_get_zmq_gateway_address(osk_client_t* client, char* buffer,
                                                             size_t size, size_t* needed);
osk_error_t* osk_client_registration_get_zmq_gateway_public_key(osk_client_t* client, char* buffer,
                                                                size_t size, size_t* needed);
/* Unregistration; any nonzero force byte asks the service to force it. */
osk_error_t* osk_client_unregister_user_credentials(osk_client_t* client, const char* user,
                                                    const char* password, osk_bool_t force);
osk_error_t* osk_client_unregister_token(osk_client_t* client, const char* token, osk_bool_t force);
osk_error_t* osk_client_unregister(osk_client_t* client, osk_bool_t force);

/* A request of the caller's, completed with the client's token; the response, also of a
 * failed request that reached its server, belongs to the caller. */
osk_error_t* osk_client_http_roundtrip(osk_client_t* client, const osk_http_request_t* request,
                                       osk_http_response_t** response);
/* Stops the client's running requests and the waits between their attempts (code 12). */
osk_error_t* osk_client_abort_all(osk_client_t* client);
/* The client's own retry policy (time limit 0: none), in place of the default one. */
osk_error_t* osk_client_set_retry_policy(osk_client_t* client, uint32_t time_limit_ms,
                                         osk_retry_callback_t callback, void* context);

/* Proxy settings of the service, through a client, or without one (client NULL) from the
 * agent-core files below the home directory: var/ostrel/http-proxy.yaml, falling back to
 * the "env" keys of etc/ostrel.yaml (code 17 when neither file exists). */
osk_error_t* osk_client_get_proxy(osk_client_t* client, osk_http_proxy_t** proxy);
osk_error_t* osk_client_set_proxy(osk_client_t* client, const osk_http_proxy_t* proxy);

#ifdef __cplusplus
}
#endif
