// The server's routes against the real server on 127.0.0.1: the page and the tests, the live
// list of tests, answers in (acknowledged once committed, a resend stored once, a failing
// database a 503 with nothing acknowledged), the teacher's stream, exports and clearing, and a
// stop that lets a request in flight finish.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/serve/server_fixture.h"

namespace serve_test {
namespace {

using nlohmann::json;

// Checks the server's routes with requests over real sockets. Each test has its own ServerFixture,
// and with it a port, a folder and a store that no other test touches. Requests are built by Post
// or RequestBytes and sent by Exchange; the result is checked in the response and, where answers
// are concerned, in the MemoryStore as well. Requests to the teacher's routes carry the fixture's
// cookie. The stream test reads its socket piece by piece because the response stays open, and the
// stop test needs threads because its calls block.
std::string Post(const std::vector<results::AnswerRecord>& records) {
  return RequestBytes("POST", "/api/answers", {"Content-Type: application/json"},
                      results::BatchToJson(records));
}

TEST(ServerFiles, PageAndTestsAreServedWithTheirTypes) {
  ServerFixture fixture;
  struct Row {
    const char* target;
    const char* body;
    const char* type;
  };
  for (const Row& row : {Row{"/", "PAGE-INDEX", "text/html; charset=utf-8"},
                         Row{"/index.html", "PAGE-INDEX", "text/html; charset=utf-8"},
                         Row{"/page.js", "PAGE-SCRIPT", "text/javascript; charset=utf-8"},
                         Row{"/test", "TEST-FILE", "application/octet-stream"},
                         Row{"/sub/test2", "SECOND-TEST", "application/octet-stream"}}) {
    const Response response = Exchange(fixture.port(), RequestBytes("GET", row.target));
    EXPECT_EQ(response.status, 200) << row.target;
    EXPECT_EQ(response.body, row.body) << row.target;
    EXPECT_EQ(response.Header("content-type"), row.type) << row.target;
    EXPECT_EQ(response.Header("cache-control"), "no-cache") << row.target;
  }
  // The length is that of "TEST-FILE", 9 bytes, though no body follows. ReadResponse does not know
  // that this was a HEAD and looks for those bytes, but the header is complete by then, so the
  // status and headers still come back.
  const Response head = Exchange(fixture.port(), RequestBytes("HEAD", "/test"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), "9");
  EXPECT_EQ(Exchange(fixture.port(), RequestBytes("GET", "/missing")).status, 404);
  // The file exists, so the status speaks of the method and not of the path.
  EXPECT_EQ(Exchange(fixture.port(), RequestBytes("DELETE", "/test")).status, 405);
  const Response api = Exchange(fixture.port(), RequestBytes("GET", "/api/class"));
  // Parsed values are compared, so spacing and the order of keys do not matter.
  EXPECT_EQ(json::parse(api.body), json::parse(R"({"class":true,"version":1})"));
}

TEST(ServerFiles, IndexListsTheFolderLive) {
  ServerFixture fixture;
  // Only the two plain tests are listed: the hidden file, the .quiz folder and both links in the
  // fixture's folder stay out.
  EXPECT_EQ(Exchange(fixture.port(), RequestBytes("GET", "/index.txt")).body, "sub/test2\ntest\n");
  // A test copied in is offered at once; a file named as one of the page's is the page's.
  std::ofstream(fixture.folder() / "Capitals") << "x";
  std::ofstream(fixture.folder() / "page.js") << "x";
  const Response index = Exchange(fixture.port(), RequestBytes("GET", "/index.txt"));
  // The list is in byte order, so a capital letter sorts before the small ones. The folder's
  // page.js is missing from it, since that path belongs to the page.
  EXPECT_EQ(index.body, "Capitals\nsub/test2\ntest\n");
  EXPECT_EQ(index.Header("cache-control"), "no-cache");
}

TEST(ServerAnswers, AcknowledgedOnceKeptAndStoredOnce) {
  ServerFixture fixture;
  results::AnswerRecord bad = Record("bad-1");
  // An unknown result spoils this record only; the batch is still answered with 200 and its two
  // good records are kept.
  bad.result = "maybe";
  const Response first =
      Exchange(fixture.port(), Post({Record("a1"), Record("a2", "Ann", "test", 2), bad}));
  // ASSERT ends the test here, so the parse below does not meet a body of another kind.
  ASSERT_EQ(first.status, 200) << first.body;
  const json body = json::parse(first.body);
  EXPECT_EQ(body["acknowledged"], json::parse(R"(["a1","a2"])"));
  ASSERT_EQ(body["refused"].size(), 1u);
  EXPECT_EQ(body["refused"][0]["id"], "bad-1");
  EXPECT_FALSE(body["refused"][0]["reason"].get<std::string>().empty());
  // A resend (its acknowledgement lost) is acknowledged again and kept once.
  const Response again = Exchange(fixture.port(), Post({Record("a2", "Ann", "test", 2)}));
  EXPECT_EQ(json::parse(again.body)["acknowledged"], json::parse(R"(["a2"])"));
  // Two remain, a1 and a2: the refused record never reached the list, and the resent a2 was found
  // by its id.
  EXPECT_EQ(fixture.store().Size(), 2u);
}

TEST(ServerAnswers, DatabaseThatCannotCommitIs503WithNothingAcknowledged) {
  ServerFixture fixture;
  fixture.store().unavailable = true;
  const Response response = Exchange(fixture.port(), Post({Record("a1")}));
  EXPECT_EQ(response.status, 503);
  const json body = json::parse(response.body);
  EXPECT_TRUE(body.contains("error"));
  EXPECT_FALSE(body.contains("acknowledged"));
  fixture.store().unavailable = false;
  // The same id is sent again: the failed Keep stored nothing, so the client's resend is a first
  // delivery.
  EXPECT_EQ(Exchange(fixture.port(), Post({Record("a1")})).status, 200)
      << "the server recovers with the database";
}

// Reads the live stream until `text` has come; fails saying what it waited for.
std::string ReadStreamUntil(boost::asio::ip::tcp::socket& socket, std::string& got,
                            const std::string& text) {
  char chunk[4096];
  // The search covers all that has come so far, so a text split between two reads is found, and
  // one that came earlier returns at once without reading. The caller keeps `got` from call to
  // call.
  while (got.find(text) == std::string::npos) {
    boost::system::error_code error;
    const std::size_t n = socket.read_some(boost::asio::buffer(chunk), error);
    if (error) {
      ADD_FAILURE() << "the stream ended (" << error.message() << ") while waiting for " << text
                    << "; it held:\n"
                    << got;
      // ADD_FAILURE does not stop the test, so the function must leave the loop itself.
      return got;
    }
    got.append(chunk, n);
  }
  return got;
}

TEST(ServerTeacher, StreamSendsTheStateThenEachAnswerAsItIsKept) {
  ServerFixture fixture;
  // Put into the store directly and before the stream opens, so this answer must come with the
  // opening state.
  fixture.store().Keep({Record("before", "Boris")});
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket socket(ioc);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), fixture.port()});
  timeval timeout{10, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  boost::asio::write(
      socket, boost::asio::buffer(RequestBytes("GET", "/teacher/events", {fixture.Cookie()})));
  std::string got;
  ReadStreamUntil(socket, got, "event: state");
  // An empty line ends an event. The response header ends its lines with \r\n, so it cannot match
  // \n\n by itself, and the wait runs on into the events.
  ReadStreamUntil(socket, got, "\n\n");
  EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
  EXPECT_NE(got.find("\"Boris\""), std::string::npos) << got;
  // The answer goes over a second connection while the stream stays open on the first.
  ASSERT_EQ(Exchange(fixture.port(), Post({Record("live-1", "Vera", "test", 3)})).status, 200);
  ReadStreamUntil(socket, got, "event: answer");
  // The event's name can come in an earlier read than its data, so the id is waited for
  // separately.
  ReadStreamUntil(socket, got, "live-1");
  EXPECT_NE(got.find("\"Vera\""), std::string::npos) << got;
}

TEST(ServerTeacher, ExportsAndClearing) {
  ServerFixture fixture;
  fixture.store().Keep({Record("a1"), Record("b1", "Ann", "other")});
  for (const char* target :
       {"/teacher/answers.csv", "/teacher/answers.csv?test=test&sep=semicolon",
        "/teacher/table.csv?test=test", "/teacher/table.csv?test=test&sep=semicolon"}) {
    const Response csv = Exchange(fixture.port(), RequestBytes("GET", target, {fixture.Cookie()}));
    EXPECT_EQ(csv.status, 200) << target;
    EXPECT_EQ(csv.Header("content-type"), "text/csv; charset=utf-8") << target;
    EXPECT_NE(csv.Header("content-disposition").find("attachment"), std::string::npos) << target;
  }
  // The table needs a test to be named and is refused without one, while answers.csv above is
  // served without it.
  EXPECT_EQ(Exchange(fixture.port(), RequestBytes("GET", "/teacher/table.csv", {fixture.Cookie()}))
                .status,
            400);
  // Clearing is sent as a browser would send the page's own form: with the cookie, headers saying
  // that it comes from the same origin, and the confirmation in the body.
  const Response cleared = Exchange(
      fixture.port(),
      RequestBytes("POST", "/teacher/archive",
                   {fixture.Cookie(), "Origin: http://127.0.0.1", "Sec-Fetch-Site: same-origin",
                    "Content-Type: application/x-www-form-urlencoded"},
                   "test=test&confirm=yes"));
  EXPECT_EQ(cleared.status, 303);
  // Tests reads the live answers only, so the archived "test" is gone from it and "other" is
  // untouched.
  EXPECT_EQ(fixture.store().Tests(), std::vector<std::string>{"other"});
}

TEST(ServerTeacher, WordsFollowTheBrowsersLanguage) {
  ServerFixture fixture;
  struct Row {
    const char* accept;
    const char* lang;
  };
  // The highest-ranked language that the page has wins: in the third row German is not offered, so
  // Russian is taken even at 0.3. With German alone the page falls back to English.
  for (const Row& row : {Row{"ru-RU,ru;q=0.9,en;q=0.8", "lang=\"ru\""},
                         Row{"en-GB,en;q=0.9,ru;q=0.5", "lang=\"en\""},
                         Row{"de-DE,ru;q=0.3", "lang=\"ru\""}, Row{"de-DE", "lang=\"en\""}}) {
    const Response page =
        Exchange(fixture.port(),
                 RequestBytes("GET", "/teacher",
                              {fixture.Cookie(), std::string("Accept-Language: ") + row.accept}));
    EXPECT_NE(page.body.find(row.lang), std::string::npos) << row.accept;
  }
}

TEST(ServerTls, ServesOverTlsAndTheCookieIsSecure) {
  ServerFixture fixture(0, 0, /*tls=*/true);
  const std::string cert = (fixture.root() / "cert.pem").string();
  EXPECT_EQ(ExchangeTls(fixture.port(), RequestBytes("GET", "/test"), cert).body, "TEST-FILE");
  // The first visit carries the token in its target; the answer is a redirect that sets the
  // cookie.
  const Response first =
      ExchangeTls(fixture.port(), RequestBytes("GET", "/teacher?token=" + fixture.token()), cert);
  EXPECT_EQ(first.status, 303);
  EXPECT_NE(first.Header("set-cookie").find("; Secure"), std::string::npos)
      << first.Header("set-cookie");
  EXPECT_EQ(ExchangeTls(fixture.port(), Post({Record("tls-1")}), cert).status, 200);
  EXPECT_EQ(fixture.store().Size(), 1u);
  // Plain http to the https port gets no answer.
  EXPECT_EQ(Exchange(fixture.port(), RequestBytes("GET", "/test")).status, 0);
}

TEST(ServerStop, RequestInFlightFinishesAndIsAcknowledged) {
  ServerFixture fixture;
  fixture.store().Hold();
  Response response;
  // Exchange blocks until the response comes, and Keep is on hold, so the client needs its own
  // thread.
  std::thread client([&] { response = Exchange(fixture.port(), Post({Record("in-flight")})); });
  // Makes sure that the request is inside Keep before the stop begins; otherwise the stop might
  // come before the request and the test would show nothing.
  fixture.store().WaitUntilHeld();
  // Stop runs on a thread too: if it waits for the held request, this thread must still be free to
  // call Release.
  std::thread stopper([&] { fixture.server().Stop(); });
  fixture.store().Release();
  // The client's thread writes `response`, so it may be read only after this join.
  client.join();
  stopper.join();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(fixture.store().Size(), 1u);
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket socket(ioc);
  boost::system::error_code error;
  // The error code overload turns a refused connection into a value to check instead of an
  // exception.
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), fixture.port()}, error);
  EXPECT_TRUE(error) << "the stopped server still accepts";
}

}  // namespace
}  // namespace serve_test
