/*
 * Offers the HTTP verbs on a transport whose requests share cookies, DNS answers, TLS sessions and
 * connections through one libcurl share. The factory initialises libcurl and builds transports
 * with either a login or a token. Each verb calls Run with a small setup function for its method
 * and a flag that says whether request.body is sent. Run makes a fresh handle and scope, applies
 * the setup and passes them to PrepareRequest, which blocks until the transfer is over. libcurl
 * calls back into LockShare and UnlockShare to guard the shared data, with one mutex per kind.
 */
#include "http/curl/curl_transport.h"

#include <system_error>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/logging.h"
#include "core/diag/safe_assert.h"
#include "http/curl/curl_transport_impl.h"
#include "http/transport/transport_errors.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/operator/delayed_status.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_transport";

std::mutex* LockOf(curl_lock_data data, void* user) {
  // A kind outside this range would index past the mutex array; the null result makes the
  // callbacks skip it.
  if (data <= CURL_LOCK_DATA_NONE || data >= CURL_LOCK_DATA_LAST) {
    SafeAssertFailed("data != CURL_LOCK_DATA_NONE && data < CURL_LOCK_DATA_LAST", kSource,
                     __LINE__);
    return nullptr;
  }
  auto* locks = static_cast<std::array<std::mutex, 7>*>(user);
  // Kind 0 is CURL_LOCK_DATA_NONE and needs no mutex, so the slots are shifted by one: kind 1 uses
  // slot 0. The array must have a slot for each kind below CURL_LOCK_DATA_LAST.
  return &(*locks)[static_cast<std::size_t>(data) - 1];
}

struct PostFileContext {
  const TransportFile* file;
};

void SetNoBody(RequestScope& scope, const void*) {
  // Tells libcurl not to wait for a body, although a HEAD answer may announce its length.
  curl_easy_setopt(scope.handle.get(), CURLOPT_NOBODY, 1L);
}
void SetGet(RequestScope& scope, const void*) {
  curl_easy_setopt(scope.handle.get(), CURLOPT_HTTPGET, 1L);
}
void SetPost(RequestScope& scope, const void*) {
  curl_easy_setopt(scope.handle.get(), CURLOPT_POST, 1L);
  // By default libcurl turns a POST into a GET on a 301, 302 or 303 answer; this keeps the method
  // and the body.
  curl_easy_setopt(scope.handle.get(), CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
}
void SetCustom(RequestScope& scope, const char* method) {
  // Replaces only the method name. The body, if there is one, is added later by SetRequestOptions.
  curl_easy_setopt(scope.handle.get(), CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(scope.handle.get(), CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
}
void SetPut(RequestScope& scope, const void*) { SetCustom(scope, "PUT"); }
void SetDelete(RequestScope& scope, const void*) { SetCustom(scope, "DELETE"); }
void SetPatch(RequestScope& scope, const void*) { SetCustom(scope, "PATCH"); }

// The one part of a PostFile form; the bytes are copied into the form.
void SetForm(RequestScope& scope, const void* context) {
  // The cast relies on PostFile being the one caller that pairs this setup with a context of this
  // type.
  const TransportFile& file = *static_cast<const PostFileContext*>(context)->file;
  scope.form.reset(curl_mime_init(scope.handle.get()));
  curl_mimepart* part = scope.form ? curl_mime_addpart(scope.form.get()) : nullptr;
  if (part == nullptr) throw std::bad_alloc();
  curl_mime_name(part, file.name.empty() ? "filepart" : file.name.c_str());
  curl_mime_type(part, file.contentType.c_str());
  curl_mime_filename(part, file.fileName.c_str());
  curl_mime_data(part, reinterpret_cast<const char*>(file.content.data()), file.content.size());
  // libcurl reads the form during the transfer without owning it, so the scope keeps it alive.
  curl_easy_setopt(scope.handle.get(), CURLOPT_MIMEPOST, scope.form.get());
  curl_easy_setopt(scope.handle.get(), CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
}

}  // namespace

TransportFactory::TransportFactory(std::shared_ptr<GlobalOptions> options)
    : options_(std::move(options)) {
  EnsureCurlInitialized();
}

std::unique_ptr<Http::Transport> TransportFactory::Create(const TransportConnection& connection,
                                                          const TransportCredentials& credentials) {
  // The empty scheme and token select basic authentication, provided the login is not empty.
  return std::make_unique<TransportWithSharedCaches>(options_, connection, credentials.login,
                                                     credentials.password, "", "");
}

std::unique_ptr<Http::Transport> TransportFactory::CreateWithToken(
    const TransportConnection& connection, const TransportToken& token) {
  // The empty login and password leave the token as the transport's only credential.
  return std::make_unique<TransportWithSharedCaches>(options_, connection, u"", u"", token.scheme,
                                                     token.token);
}

TransportWithSharedCaches::TransportWithSharedCaches(std::shared_ptr<GlobalOptions> options,
                                                     const TransportConnection& connection,
                                                     Common::String login, Common::String password,
                                                     std::string scheme, std::string token)
    : options_(std::move(options)),
      address_(connection.address),
      port_(connection.port),
      login_(std::move(login)),
      password_(std::move(password)),
      scheme_(std::move(scheme)),
      token_(std::move(token)) {
  InitShare();
}

TransportWithSharedCaches::~TransportWithSharedCaches() {
  // libcurl refuses to release a share that a handle still uses, so every request must be finished
  // by now. A destructor has no caller to report to, so the failure is only logged.
  const CURLSHcode result = curl_share_cleanup(share_);
  if (result != CURLSHE_OK) {
    const Logging::SourceSite site{kSource, "~TransportWithSharedCaches", __LINE__};
    Logging::LogPrintf(4, nullptr, "Failed to release curl cache, error %d", &site,
                       static_cast<int>(result));
  }
}

void TransportWithSharedCaches::InitShare() {
  share_ = curl_share_init();
  if (share_ == nullptr) {
    throw Common::Error(kCurlInitFailed, "Failed to initialize curl share", MV_SITE("InitShare"));
  }
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &LockShare);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
  // libcurl keeps this address and passes it to both lock callbacks, so the mutexes must stay in
  // place as long as the share exists.
  curl_share_setopt(share_, CURLSHOPT_USERDATA, static_cast<void*>(&locks_));
}

// A mutex that cannot be taken leaves nothing sound to do: the throw ends the process
// here rather than unwinding through libcurl.
void TransportWithSharedCaches::LockShare(CURL*, curl_lock_data data, curl_lock_access,
                                          void* user) noexcept {
  // The same kind leads to the same mutex in UnlockShare, so each lock is released by its matching
  // call.
  if (std::mutex* lock = LockOf(data, user)) lock->lock();
}

void TransportWithSharedCaches::UnlockShare(CURL*, curl_lock_data data, void* user) noexcept {
  if (std::mutex* lock = LockOf(data, user)) lock->unlock();
}

TransportResult TransportWithSharedCaches::Head(const TransportRequest& request) {
  return Run("HEAD", request, false, &SetNoBody);
}
TransportResult TransportWithSharedCaches::Get(const TransportRequest& request) {
  return Run("GET", request, false, &SetGet);
}
TransportResult TransportWithSharedCaches::Post(const TransportRequest& request) {
  return Run("POST", request, true, &SetPost);
}
TransportResult TransportWithSharedCaches::PostFile(const TransportRequest& request,
                                                    const TransportFile& file) {
  // The context points to the caller's file and lives on this stack frame, which is enough because
  // Run returns only after the transfer.
  const PostFileContext context{&file};
  // The flag is false although a body is sent: the form supplies it, and setting
  // CURLOPT_POSTFIELDS as well would replace the form.
  return Run("POST", request, false, &SetForm, &context);
}
TransportResult TransportWithSharedCaches::Put(const TransportRequest& request) {
  return Run("PUT", request, true, &SetPut);
}
TransportResult TransportWithSharedCaches::Delete(const TransportRequest& request) {
  // A body is sent only when the request has one, so a plain DELETE does not announce an empty
  // body.
  return Run("DELETE", request, !request.body.empty(), &SetDelete);
}
TransportResult TransportWithSharedCaches::Patch(const TransportRequest& request) {
  return Run("PATCH", request, true, &SetPatch);
}

TransportResult TransportWithSharedCaches::Run(const char* method, const TransportRequest& request,
                                               bool sendsBody, VerbSetup setup,
                                               const void* context) {
  // A server may take its time-out (minutes) to answer: the screen says what the setup
  // waits for.
  const Setup::DelayedStatus wait(
      "the server " + address_,
      FormatTextArg(LocalText(GetMessageStringW(MSG_SERVER_ANSWER_WAIT), 0), address_.c_str()));
  Handle handle;
  RequestScope scope;
  // From here the scope owns the easy handle, and the local Handle is empty.
  scope.handle = handle.MakeShared();
  // Only the pointer is kept, for log lines and errors; the verbs pass string literals, which
  // outlive the request.
  scope.method = method;
  // A form is a body too: it keeps its origin like one.
  scope.originBound = sendsBody || setup == &SetForm;
  // The setup runs outside PrepareRequest's error handling, so an exception such as SetForm's
  // bad_alloc goes to the caller and not to the completion callback.
  setup(scope, context);
  return PrepareRequest(scope, request, sendsBody);
}

}  // namespace Http::Curl
