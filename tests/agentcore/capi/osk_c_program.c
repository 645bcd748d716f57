/* A C program built against the plain-function interface's header: it compiles as C11 and
 * links with the library, and its exit status says whether the calls behaved (0) or which
 * check failed. No file is read or written. */
#include <stdio.h>
#include <string.h>

#include "agentcore/capi/osk.h"

static int failures = 0;

/* Reports a failure and goes on, so one run lists the failed checks instead of stopping at the
   first. */
static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

static void CountHeader(const char* name, const char* value, void* context) {
  (void)name;
  (void)value;
  ++*(int*)context;
}

int main(void) {
  char text[64];
  size_t needed = 0;
  /* The text is compared only after a successful call, because the buffer starts without a value. */
  Check(osk_error_code_text(0, text, sizeof text, &needed) == 0 && strcmp(text, "No error") == 0,
        "osk_error_code_text");
  Check(osk_set_home_path("/srv/core/") == NULL, "osk_set_home_path");
  /* The final slash given above is gone: "/srv/core" has 9 characters, and the needed size of 10
     includes the terminator. */
  Check(osk_get_home_path(text, sizeof text, &needed) == NULL && strcmp(text, "/srv/core") == 0 &&
            needed == 10,
        "osk_get_home_path");

  osk_error_t* error = osk_error_new_with_message(6, "port can't be 0");
  Check(error != NULL && error->code == 6 && strcmp(error->message, "port can't be 0") == 0 &&
            osk_error_get_details(error) == NULL,
        "osk_error_new_with_message");
  Check(osk_error_free(error) == 1, "osk_error_free");

  osk_http_request_t* request = NULL;
  Check(
      osk_http_request_new("GET", "/api/agent/v1/id", NULL, 0, &request) == NULL && request != NULL,
      "osk_http_request_new");
  Check(osk_http_request_add_header(request, "X-Unit-Name", "installer") == NULL,
        "osk_http_request_add_header");
  Check(osk_http_request_free(request) == NULL, "osk_http_request_free");
  /* The missing response has to be refused before the callback runs: with this null context
     CountHeader would write through a null pointer. */
  error = osk_http_response_get_headers(NULL, CountHeader, NULL);
  Check(error != NULL && error->code == 1, "osk_http_response_get_headers");
  /* The returned error belongs to the caller, also when it was expected. */
  osk_error_free(error);

  osk_http_proxy_t* proxy = osk_http_proxy_new("http://p:3128", NULL, "a,b");
  /* An address left out as NULL reads back as an empty string, so strcmp may be used on it. */
  Check(proxy != NULL && strcmp(proxy->https, "") == 0 && strcmp(proxy->no_proxy, "a,b") == 0,
        "osk_http_proxy_new");
  osk_http_proxy_free(proxy);
  return failures == 0 ? 0 : 1;
}
