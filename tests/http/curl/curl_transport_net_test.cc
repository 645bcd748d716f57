// The libcurl transport against fake servers: an HTTPS server with a test CA and a CONNECT
// proxy, all on loopback. Each case reruns this binary inside the overlay sandbox with a
// private network namespace, so nothing outside loopback can be reached and nothing of the
// machine changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "http/curl/ca_certificates.h"
#include "http/curl/curl_transport.h"
#include "http/http_test_util.h"
#include "http/transport/transport_errors.h"
#include "support/fake_server.h"
#include "support/sandbox.h"
#include "support/scripted_operator.h"
#include "support/stop_run.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

using HttpTest::Thrown;
using HttpTest::Utf8;
using test_support::FakeServer;

// The NetChild tests are in the same binary as the HttpNet tests that launch them, so a plain run
// meets them too. This tells the two situations apart.
bool InChild() { return test_support::InSandboxChild(); }

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The libcurl result code behind a transfer error.
std::int64_t CurlResult(const Common::Error& error) {
  // Checks both layers of the error: the outer one is the transfer error, the inner reason is
  // kCurlResultBase plus libcurl's code. A time-out, 28 or 0x1C, therefore has the reason
  // 0x226001C. These are EXPECTs, so a mismatch is reported and the number is still returned; some
  // callers drop the number and call this for the checks alone.
  EXPECT_EQ(error.Code(), Http::kTransferError) << Utf8(error.GetText());
  EXPECT_EQ(error.Reason().Code(), Http::kCurlResultBase + error.FindNumber("curlResult"));
  return error.FindNumber("curlResult");
}

// One fake HTTPS server with the test CA, and transports to it.
class NetChild : public testing::Test {
 protected:
  // Nothing starts outside the sandbox's private network.
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the null certs_ and
    // server_ are not used outside the sandbox.
    if (!InChild()) GTEST_SKIP() << "runs inside the sandbox (HttpNet.*)";
    // The certificates come first, because the server is started with the paths of the files they
    // write.
    certs_ = std::make_unique<test_support::TestCertificates>(dir_.path());
    server_ = std::make_unique<FakeServer>(
        "https_server.py",
        std::vector<std::string>{"--cert", certs_->serverFile, "--key", certs_->serverKey},
        dir_.path());
  }

  // Builds a new options object on each call, so a test can change its time-out or its checks
  // without affecting other transports.
  std::shared_ptr<Http::Curl::GlobalOptions> Trusting() const {
    auto options = std::make_shared<Http::Curl::GlobalOptions>();
    options->SetCaFile(certs_->caFile);
    return options;
  }
  // Makes a transport to the one server under the given loopback address. The host goes into the
  // URL and the certificate check, while the port is the one the server really listens on. The
  // factory is local and gone when this returns, so the transport has to work without it.
  std::unique_ptr<Http::Transport> To(const std::string& host,
                                      std::shared_ptr<Http::Curl::GlobalOptions> options,
                                      Http::TransportCredentials credentials = {}) const {
    Http::Curl::TransportFactory factory(std::move(options));
    return factory.Create({"https://" + host, server_->Port()}, credentials);
  }
  // Each call creates a new transport. Tests about connection reuse or sharing keep one in a
  // variable instead of calling this repeatedly.
  std::unique_ptr<Http::Transport> Local() const { return To("127.0.0.1", Trusting()); }
  std::string Origin(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(server_->Port());
  }
  // The path may carry its own query string, which is how most tests tell the fake server what to
  // answer.
  static Http::TransportRequest At(const std::string& path) {
    Http::TransportRequest request;
    request.path = path;
    return request;
  }
  // The requests the server received on `local` (its address), in order.
  std::vector<Json::Value> RequestsOn(const std::string& local) const {
    std::vector<Json::Value> found;
    // One server answers on several loopback addresses, and the address a request arrived on
    // stands for the host it was sent to. That lets a single process play both the origin and the
    // foreign host of a redirect.
    for (const Json::Value& r : server_->Where("event", "request")) {
      if (r["local"].asString() == local) found.push_back(r);
    }
    return found;
  }
  static std::string Header(const Json::Value& request, const std::string& name) {
    for (const Json::Value& pair : request["headers"]) {
      // The comparison is case-sensitive and the first match wins. The marker returned at the end
      // keeps a missing header distinct from one with an empty value.
      if (pair[0].asString() == name) return pair[1].asString();
    }
    return "<none>";
  }

  // Members are destroyed in reverse order, so the server goes first and the directory holding its
  // files last.
  test_support::TempDir dir_;
  std::unique_ptr<test_support::TestCertificates> certs_;
  std::unique_ptr<FakeServer> server_;
};

TEST_F(NetChild, TrustFromTheCaFileOrAProvider) {
  EXPECT_EQ(Local()->Get(At("/answer?body=hi")).status, 200);
  auto provided = std::make_shared<Http::Curl::GlobalOptions>();
  const std::string ca = certs_->caFile;
  // The path is captured by value, since the provider is not called here but when a transfer needs
  // the certificates.
  provided->SetCaProvider(
      [ca] { return Http::Curl::EnumCACertificatesInFile(Common::ConvertFromUtf8(ca)); });
  EXPECT_EQ(Text(To("127.0.0.1", provided)->Get(At("/answer?body=hi")).body), "hi");
  // A cached certificate that does not parse fails the TLS context, and so the transfer.
  auto broken = std::make_shared<Http::Curl::GlobalOptions>();
  broken->SetCaProvider([] {
    FileUtils::BinaryData der;
    // The list entry owns this buffer, and its size is kept separately, so the two have to be set
    // together.
    der.bytes.reset(new std::uint8_t[2]{0x30, 0x00});
    der.size = 2;
    return Http::Curl::CaList{der};
  });
  // 42 is CURLE_ABORTED_BY_CALLBACK: the certificates are installed in a libcurl callback, and its
  // failure ends the transfer before a request is sent.
  EXPECT_EQ(CurlResult(Thrown([&] { To("127.0.0.1", broken)->Get(At("/")); })), 42);
}

TEST_F(NetChild, DefaultOptionsRefuseAnUnknownCaAndAWrongHostName) {
  // Debian's CA store knows nothing of the test CA.
  const auto defaults = std::make_shared<Http::Curl::GlobalOptions>();
  // 60 is CURLE_PEER_FAILED_VERIFICATION. libcurl gives it for an untrusted issuer and for a wrong
  // host name alike.
  EXPECT_EQ(CurlResult(Thrown([&] { To("127.0.0.1", defaults)->Get(At("/")); })), 60);
  // A provider without the test CA does not trust it either.
  auto other = std::make_shared<Http::Curl::GlobalOptions>();
  const std::string file = certs_->otherFile;
  other->SetCaProvider(
      [file] { return Http::Curl::EnumCACertificatesInFile(Common::ConvertFromUtf8(file)); });
  EXPECT_EQ(CurlResult(Thrown([&] { To("127.0.0.1", other)->Get(At("/")); })), 60);
  // The certificate names 127.0.0.1, 127.0.0.2 and localhost, not 127.0.0.3.
  const Common::Error wrongHost = Thrown([&] { To("127.0.0.3", Trusting())->Get(At("/")); });
  EXPECT_EQ(CurlResult(wrongHost), 60);
  // As the code is the same for both causes, the address in the message is what shows that the
  // name check failed.
  EXPECT_NE(Utf8(wrongHost.Reason().Message()).find("127.0.0.3"), std::string::npos);
  auto unchecked = Trusting();
  // The peer check stays on here, so the success that follows proves the name was the sole
  // obstacle.
  unchecked->SetVerifyHost(0);
  EXPECT_EQ(To("127.0.0.3", unchecked)->Get(At("/")).status, 200);
  // The two refused handshakes to this address must not have let a request through.
  EXPECT_TRUE(RequestsOn("127.0.0.1").empty());
}

TEST_F(NetChild, VerbsSendWhatTheRequestHolds) {
  const auto t = Local();
  Http::TransportRequest get = At("/answer");
  // The expected path below lists these as b, body, status: parameters are sent sorted by name,
  // not in the order given here, and a blank becomes %20.
  get.query = {{"b", "x y"}, {"status", "404"}, {"body", "missing"}};
  get.headers = {{"X-One", "1"}};
  get.collectTimings = true;
  const Http::TransportResult notFound = t->Get(get);
  EXPECT_EQ(notFound.status, 404);
  EXPECT_EQ(Text(notFound.body), "missing");
  EXPECT_EQ(notFound.server, "https://127.0.0.1");
  EXPECT_EQ(notFound.port, server_->Port());
  EXPECT_TRUE(notFound.hasTimings);
  EXPECT_GT(notFound.totalTime, 0);

  Http::TransportRequest post = At("/answer");
  post.body = Bytes("{\"a\":1}");
  t->Post(post);
  // Without a body, PUT still announces a length of 0, while DELETE below sends no Content-Length
  // header.
  t->Put(At("/answer"));
  t->Delete(At("/answer"));
  t->Patch(post);
  // A HEAD answer has no body even when it announces a length, so the transfer must end after the
  // headers. Waiting for the body would run into the time-out.
  EXPECT_EQ(t->Head(At("/answer")).status, 200);
  t->PostFile(At("/answer"), {"", "report.txt", "text/plain", Bytes("file body")});

  const std::vector<Json::Value> seen = RequestsOn("127.0.0.1");
  // An ASSERT, because the lines below index up to seen[6].
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0]["path"].asString(), "/answer?b=x%20y&body=missing&status=404");
  EXPECT_EQ(Header(seen[0], "X-One"), "1");
  EXPECT_EQ(Header(seen[0], "Authorization"), "<none>");
  EXPECT_EQ(seen[1]["method"].asString(), "POST");
  EXPECT_EQ(seen[1]["body"].asString(), "{\"a\":1}");
  EXPECT_EQ(seen[2]["method"].asString(), "PUT");
  EXPECT_EQ(Header(seen[2], "Content-Length"), "0");
  EXPECT_EQ(seen[3]["method"].asString(), "DELETE");
  EXPECT_EQ(Header(seen[3], "Content-Length"), "<none>");
  EXPECT_EQ(seen[4]["method"].asString(), "PATCH");
  EXPECT_EQ(seen[4]["body"].asString(), "{\"a\":1}");
  EXPECT_EQ(seen[5]["method"].asString(), "HEAD");
  EXPECT_EQ(seen[6]["method"].asString(), "POST");
  const std::string form = seen[6]["body"].asString();
  // The upload's empty first field leaves the part under the name filepart, with the file name and
  // content type taken from the next two fields.
  EXPECT_NE(form.find("name=\"filepart\"; filename=\"report.txt\""), std::string::npos) << form;
  EXPECT_NE(form.find("Content-Type: text/plain"), std::string::npos);
  EXPECT_NE(form.find("file body"), std::string::npos);
  // One connection served them all.
  EXPECT_EQ(server_->Count("event", "connect"), 1);
}

TEST_F(NetChild, CredentialsAndTokens) {
  // The password contains a colon on purpose. In Basic authentication the first colon ends the
  // user name, so the rest must arrive unchanged.
  To("127.0.0.1", Trusting(), {u"us\u00e9r", u"p:w"})->Get(At("/answer"));
  Http::Curl::TransportFactory factory(Trusting());
  // With an empty token type the blank between type and token is still written, which gives two
  // blanks after the colon.
  factory.CreateWithToken({"https://127.0.0.1", server_->Port()}, {"", "t0k"})->Get(At("/answer"));
  factory.CreateWithToken({"https://127.0.0.1", server_->Port()}, {"Bearer", "abc"})
      ->Get(At("/answer"));
  const std::vector<Json::Value> seen = RequestsOn("127.0.0.1");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(Header(seen[0], "Authorization"), "Basic dXPDqXI6cDp3");  // "usér:p:w" in UTF-8
  bool twoBlanks = false;
  // The number of blanks matters here, so the raw header lines are searched and not the parsed
  // pairs.
  for (const Json::Value& line : seen[1]["raw"])
    twoBlanks |= line.asString() == "Authorization:  t0k\r\n";
  EXPECT_TRUE(twoBlanks);
  EXPECT_EQ(Header(seen[2], "Authorization"), "Bearer abc");
}

TEST_F(NetChild, CompletionCallbackTakesTheOutcome) {
  const auto t = Local();
  Http::TransportRequest request = At("/answer?body=done");
  // Starts with a non-zero code, so that the check for no failure depends on the callback having
  // replaced it.
  Common::Error seenError(1, MV_ERROR_SITE("Unset"));
  Http::TransportResult seen;
  request.onComplete = [&](const Common::Error& e, Http::TransportResult& r) {
    seenError = e;
    seen = r;
  };
  const Http::TransportResult returned = t->Get(request);
  // With a callback set, the outcome goes there and the caller gets a placeholder result: status
  // 100, no body and port 80, although the real server uses another port.
  EXPECT_EQ(returned.status, 100);
  EXPECT_TRUE(returned.body.empty());
  EXPECT_EQ(returned.port, 80);
  EXPECT_FALSE(seenError.Failed());
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(Text(seen.body), "done");

  // A failure reaches the callback too; nothing is thrown.
  Http::Curl::TransportFactory factory(Trusting());
  // Nothing listens on port 1 in the private network, so the connection is refused at once:
  // libcurl's 7, CURLE_COULDNT_CONNECT.
  const auto closed = factory.Create({"https://127.0.0.1", 1}, {});
  EXPECT_EQ(closed->Get(request).status, 100);
  EXPECT_EQ(seenError.Code(), Http::kTransferError);
  EXPECT_EQ(seenError.FindNumber("curlResult"), 7);
}

TEST_F(NetChild, ResponseHeadersAreCollected) {
  const Http::TransportResult r = Local()->Get(At(
      "/answer?header=X-N:1&header=x-n:2&header=Set-Cookie:a=1;%20Path=/&header=Set-Cookie:b=2"));
  // Repeated headers are merged under one name whatever their case, joined by a comma and a blank.
  // Cookies are the exception: each is closed with a semicolon, because a Set-Cookie value may
  // itself contain commas, for example in an expiry date.
  EXPECT_EQ(r.headers.at("X-N"), "1, 2");
  EXPECT_EQ(r.headers.at("Set-Cookie"), "a=1; Path=/;b=2;");
  EXPECT_EQ(r.headers.at("Content-Length"), "2");
}

TEST_F(NetChild, StalledServerEndsInTheTimeOut) {
  auto options = Trusting();
  // One second instead of the default 120 keeps the test short. The bound of ten seconds below is
  // loose enough for a slow machine and still far from the default.
  options->SetTimeout(1);
  const auto started = std::chrono::steady_clock::now();
  const Common::Error error = Thrown([&] { To("127.0.0.1", options)->Get(At("/answer?stall=1")); });
  EXPECT_EQ(CurlResult(error), 28);
  EXPECT_EQ(error.Reason().Code(), 0x226001Cu);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // A dripping answer that ends in time is read whole.
  EXPECT_EQ(Text(To("127.0.0.1", options)->Get(At("/answer?body=abcd&drip=20")).body), "abcd");
}

// A run asked to stop does not wait out the transfer's time-out (two minutes here) for a
// server that never answers: the transfer ends as aborted (libcurl's 42) soon after the
// signal.
TEST_F(NetChild, AStopSignalEndsATransferThatIsNeverAnswered) {
  test_support::StopRun run;
  // Armed before the request, because Get blocks this thread. The signal waits until the server
  // has recorded the request, so it hits a transfer that is waiting for its answer and not one
  // that is still connecting.
  run.SignalWhen(SIGTERM, [&] { return RequestsOn("127.0.0.1").size() == 1; });
  const Common::Error error = Thrown([&] { Local()->Get(At("/answer?stall=1")); });
  EXPECT_LT(run.SinceSignal(), test_support::StopRun::kPromptly);
  EXPECT_EQ(CurlResult(error), 42);
}

// A server that is slow to answer gets the status window on a person's screen once the
// request has waited a second; one that answers at once shows nothing.
TEST_F(NetChild, ASlowAnswerShowsWhatTheSetupWaitsFor) {
  // Has to exist before the requests, as it stands in for the person's screen and records what is
  // shown there.
  test_support::ScriptedOperator op;
  EXPECT_EQ(Local()->Get(At("/answer?body=quick")).status, 200);
  EXPECT_TRUE(op.Events().empty());
  // The delay of 1600 lies past the one-second threshold, so the window opens, and the final
  // "done" shows that it is closed again once the answer is there.
  EXPECT_EQ(Text(Local()->Get(At("/answer?body=late&delay=1600")).body), "late");
  EXPECT_EQ(op.Events(), (std::vector<std::string>{
                             "status Please wait while https://127.0.0.1 answers...", "done"}));
}

TEST_F(NetChild, AResponseBeyondTheLimitEndsTheTransfer) {
  const std::string hundred(100, 'x');
  EXPECT_EQ(Text(Local()->Get(At("/answer?body=" + hundred)).body), hundred);
  // 64: refused on the announced length; 150: the header lines and the body together pass
  // the limit while they arrive.
  for (const std::uint64_t limit : {64u, 150u}) {
    auto options = Trusting();
    options->SetMaxResponseBytes(limit);
    const Common::Error error =
        Thrown([&] { To("127.0.0.1", options)->Get(At("/answer?body=" + hundred)); });
    // The two ways of refusing may end in different libcurl codes, so the test asks for a failure
    // and relies on the message for the cause.
    EXPECT_NE(CurlResult(error), 0);
    EXPECT_NE(
        Utf8(error.Reason().Message())
            .find("The response is larger than the limit of " + std::to_string(limit) + " bytes"),
        std::string::npos)
        << Utf8(error.GetText());
  }
}

TEST_F(NetChild, AHeaderWithALineBreakIsNeverSent) {
  Http::TransportRequest request = At("/answer");
  request.headers = {{"X-A", "1\r\nX-Injected: 2"}};
  EXPECT_EQ(Thrown([&] { Local()->Get(request); }).Code(), Http::kInvalidRequestHeader);
  // The refusal comes before any connection is opened, so not even part of the request can leave.
  EXPECT_EQ(server_->Count("event", "connect"), 0);
}

TEST_F(NetChild, ProgressCallbackCanAbort) {
  // The slow body keeps the transfer alive long enough for the progress callback to be called
  // repeatedly.
  Http::TransportRequest request = At("/answer?body=0123456789&drip=100");
  int calls = 0;
  // The first two calls let the transfer go on and the third sets the flag, which libcurl reports
  // as 42, aborted by callback.
  request.onProgress = [&calls](std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                bool* abort) { *abort = ++calls > 2; };
  EXPECT_EQ(CurlResult(Thrown([&] { Local()->Get(request); })), 42);
}

TEST_F(NetChild, RedirectsAreBounded) {
  const auto t = Local();
  // Ten hops, then the transfer error.
  EXPECT_EQ(CurlResult(Thrown([&] { t->Get(At("/loop")); })), 47);
  EXPECT_EQ(RequestsOn("127.0.0.1").size(), 11u);

  // Never from https to plain http, even to a server that exists.
  FakeServer plain("https_server.py", {"--plain"}, dir_.path());
  const std::string down = "http://127.0.0.1:" + std::to_string(plain.Port()) + "/answer";
  // 1 is CURLE_UNSUPPORTED_PROTOCOL: http is not among the protocols a redirect may use. The plain
  // server really runs, so a missing listener can't be the reason for the failure.
  EXPECT_EQ(CurlResult(Thrown([&] { t->Get(At("/answer?status=302&location=" + down)); })), 1);
  EXPECT_EQ(plain.Count("event", "request"), 0);

  // A GET may go to another host; a body stays with its origin.
  const std::string elsewhere = Origin("127.0.0.2") + "/answer%3Fbody%3Dthere";
  EXPECT_EQ(Text(t->Get(At("/answer?status=302&location=" + elsewhere)).body), "there");
  // A 307 asks the client to repeat the method and the body, so following it would hand the body
  // to the other host.
  Http::TransportRequest post = At("/answer?status=307&location=" + elsewhere);
  post.body = Bytes("secret body");
  const Common::Error refused = Thrown([&] { t->Post(post); });
  // The number is not compared; the call checks that this is a well-formed transfer error.
  CurlResult(refused);
  EXPECT_NE(Utf8(refused.Reason().Message())
                .find("Refused to follow a redirect to " + Origin("127.0.0.2")),
            std::string::npos)
      << Utf8(refused.GetText());
  // libcurl follows a Location of any 3xx answer, which the rule judges alike.
  post.path = "/answer?status=300&location=" + elsewhere;
  CurlResult(Thrown([&] { t->Post(post); }));
  std::vector<Json::Value> there = RequestsOn("127.0.0.2");
  ASSERT_EQ(there.size(), 1u);  // the GET's second hop only
  EXPECT_EQ(there[0]["method"].asString(), "GET");

  // Within the origin the body goes along, also after a 303.
  post.path = "/answer?status=303&location=/answer%3Fbody%3Dsame";
  EXPECT_EQ(Text(t->Post(post).body), "same");
  const std::vector<Json::Value> here = RequestsOn("127.0.0.1");
  EXPECT_EQ(here.back()["method"].asString(), "POST");
  EXPECT_EQ(here.back()["body"].asString(), "secret body");

  // Credentials stay with their origin too.
  const auto withToken =
      Http::Curl::TransportFactory(Trusting())
          .CreateWithToken({"https://127.0.0.1", server_->Port()}, {"Bearer", "abc"});
  // The same redirect was followed above for a GET without credentials. The token alone makes the
  // difference, and the count for the other host stays at 1.
  CurlResult(Thrown([&] { withToken->Get(At("/answer?status=302&location=" + elsewhere)); }));
  EXPECT_EQ(RequestsOn("127.0.0.2").size(), 1u);
}

TEST_F(NetChild, ThreadsShareOneTransport) {
  const auto t = Local();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread asks for its own number as the body, so an answer delivered to the wrong thread
    // is counted as a failure.
    threads.emplace_back([&t, &failures, i] {
      for (int n = 0; n < 200; ++n) {
        // An exception that leaves a thread's function ends the whole process, so errors are
        // counted here instead.
        try {
          const Http::TransportResult r = t->Get(At("/answer?body=" + std::to_string(i)));
          if (r.status != 200 || Text(r.body) != std::to_string(i)) ++failures;
        } catch (const Common::Error&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 threads with 200 requests each make 1600. At most 8 connections means that a thread's later
  // requests reuse an open one.
  EXPECT_EQ(RequestsOn("127.0.0.1").size(), 1600u);
  EXPECT_LE(server_->Count("event", "connect"), 8);
}

// The target listens on 127.0.0.2: requests to 127.0.0.1 never take the proxy.
class NetProxyChild : public NetChild {
 protected:
  std::shared_ptr<Http::Curl::GlobalOptions> Proxied(const std::string& login,
                                                     const std::string& password) const {
    auto options = Trusting();
    options->SetProxy("127.0.0.1", static_cast<std::uint16_t>(proxy_->Port()), login, password);
    return options;
  }

  void SetUp() override {
    NetChild::SetUp();
    // A skip in the base class returns from its own SetUp and not from this one. Without this
    // check the proxy would be started outside the sandbox, with server_ still null.
    if (IsSkipped()) return;
    proxy_ =
        std::make_unique<FakeServer>("connect_proxy.py",
                                     std::vector<std::string>{"--bind", "127.0.0.1", "--user",
                                                              "agent", "--password", "pr0xy pw"},
                                     dir_.path());
  }

  // Being a member of the derived class, it is destroyed before the base's members, so the proxy
  // stops while its directory still exists.
  std::unique_ptr<FakeServer> proxy_;
};

TEST_F(NetProxyChild, RightCredentialsOpenTheTunnel) {
  EXPECT_EQ(Text(To("127.0.0.2", Proxied("agent", "pr0xy pw"))->Get(At("/answer?body=via")).body),
            "via");
  const std::vector<Json::Value> connects = proxy_->Records();
  // The proxy has a single record, so the right credentials went out with the first CONNECT,
  // without a refused attempt before it.
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0]["auth"].asString(), "right");
  EXPECT_EQ(connects[0]["target"].asString(), "127.0.0.2:" + std::to_string(server_->Port()));
  // The machine itself is reached directly.
  EXPECT_EQ(To("127.0.0.1", Proxied("agent", "pr0xy pw"))->Get(At("/answer")).status, 200);
  EXPECT_EQ(proxy_->Records().size(), 1u);
}

TEST_F(NetProxyChild, WrongOrNoCredentialsFailOnce) {
  for (const auto& [login, password] :
       std::vector<std::pair<std::string, std::string>>{{"agent", "wrong"}, {"", ""}}) {
    // Both rounds use the same proxy, whose records add up, so each round counts from where the
    // previous one ended.
    const std::size_t before = proxy_->Records().size();
    const Common::Error error =
        Thrown([&] { To("127.0.0.2", Proxied(login, password))->Get(At("/answer")); });
    CurlResult(error);
    // 407 is the proxy's demand for authentication. It has to appear in the message, since the
    // libcurl code alone would not tell the user what to correct.
    EXPECT_NE(Utf8(error.Reason().Message()).find("407"), std::string::npos)
        << Utf8(error.GetText());
    // One CONNECT, no retry loop.
    EXPECT_EQ(proxy_->Records().size(), before + 1) << login;
  }
  EXPECT_TRUE(RequestsOn("127.0.0.2").empty());
}

// One child run of the test `name` in the sandbox.
void RunChild(const std::string& name, const test_support::SandboxOptions& options = {}) {
  test_support::RunTestInSandbox(name, options);
}

// The name is the full "Suite.Test" of a child test. Every child test needs a launcher below,
// because in a plain run it skips itself and would otherwise go unexercised.
void RunNet(const std::string& name) {
  test_support::SandboxOptions options;
  options.net = true;
  RunChild(name, options);
}

TEST(HttpNet, TrustFromTheCaFileOrAProvider) { RunNet("NetChild.TrustFromTheCaFileOrAProvider"); }
TEST(HttpNet, DefaultOptionsRefuseAnUnknownCaAndAWrongHostName) {
  RunNet("NetChild.DefaultOptionsRefuseAnUnknownCaAndAWrongHostName");
}
TEST(HttpNet, VerbsSendWhatTheRequestHolds) { RunNet("NetChild.VerbsSendWhatTheRequestHolds"); }
TEST(HttpNet, CredentialsAndTokens) { RunNet("NetChild.CredentialsAndTokens"); }
TEST(HttpNet, CompletionCallbackTakesTheOutcome) {
  RunNet("NetChild.CompletionCallbackTakesTheOutcome");
}
TEST(HttpNet, ResponseHeadersAreCollected) { RunNet("NetChild.ResponseHeadersAreCollected"); }
TEST(HttpNet, StalledServerEndsInTheTimeOut) { RunNet("NetChild.StalledServerEndsInTheTimeOut"); }
TEST(HttpNet, AStopSignalEndsATransferThatIsNeverAnswered) {
  RunNet("NetChild.AStopSignalEndsATransferThatIsNeverAnswered");
}
TEST(HttpNet, AResponseBeyondTheLimitEndsTheTransfer) {
  RunNet("NetChild.AResponseBeyondTheLimitEndsTheTransfer");
}
TEST(HttpNet, AHeaderWithALineBreakIsNeverSent) {
  RunNet("NetChild.AHeaderWithALineBreakIsNeverSent");
}
TEST(HttpNet, ProgressCallbackCanAbort) { RunNet("NetChild.ProgressCallbackCanAbort"); }
TEST(HttpNet, ASlowAnswerShowsWhatTheSetupWaitsFor) {
  RunNet("NetChild.ASlowAnswerShowsWhatTheSetupWaitsFor");
}
TEST(HttpNet, RedirectsAreBounded) { RunNet("NetChild.RedirectsAreBounded"); }
TEST(HttpNet, ThreadsShareOneTransport) { RunNet("NetChild.ThreadsShareOneTransport"); }
TEST(HttpNet, ProxyRightCredentialsOpenTheTunnel) {
  RunNet("NetProxyChild.RightCredentialsOpenTheTunnel");
}
TEST(HttpNet, ProxyWrongOrNoCredentialsFailOnce) {
  RunNet("NetProxyChild.WrongOrNoCredentialsFailOnce");
}

// A machine without any CA store: every place is named.
TEST(NoCaStoreChild, ListsTheNinePlaces) {
  if (!InChild()) GTEST_SKIP() << "runs inside the sandbox (HttpNet.NoCaStore)";
  const Common::Error error = Thrown([] { Http::Curl::EnumSystemCACertificates(); });
  // The whole text is compared, so the order of the search is pinned as well: the five bundle
  // files first, then the four directories.
  EXPECT_EQ(Utf8(error.Message()),
            "Can't find CA certificates location. Tried:"
            "\n  file: /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"
            "\n  file: /etc/pki/tls/certs/ca-bundle.crt"
            "\n  file: /etc/ssl/certs/ca-certificates.crt"
            "\n  file: /etc/ssl/ca-bundle.pem"
            "\n  file: /etc/pki/tls/cacert.pem"
            "\n  dir:  /etc/pki/tls/certs"
            "\n  dir:  /etc/ssl/certs"
            "\n  dir:  /etc/openssl/certs"
            "\n  dir:  /usr/local/share/certs");
}

TEST(HttpNet, NoCaStore) {
  test_support::SandboxOptions options;
  // These four directories cover the nine places: /etc/pki holds four of them, /etc/ssl three, and
  // the other two are listed themselves. A new place in the search needs its parent added here.
  options.hidden = {"/etc/pki", "/etc/ssl", "/etc/openssl", "/usr/local/share/certs"};
  RunChild("NoCaStoreChild.ListsTheNinePlaces", options);
}

}  // namespace
