// The server's defences, as one table run against the real server on 127.0.0.1: each row a
// request (raw bytes, so malformed ones go as they are), the status it must get, and what must
// not happen (a secret served, an answer stored, an answer cleared, the token shown).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/results/answer_record.h"
#include "tests/serve/server_fixture.h"

namespace serve_test {
namespace {

// Each row builds its request only once SecurityTable has a server running, because some rows need
// that server's token, cookie or port. A row therefore holds a function of the fixture, and rows
// that need nothing from it ignore the argument.
struct SecurityCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made only of
  // characters that gtest allows there.
  const char* name;
  std::function<std::string(ServerFixture&)> request;
  int status;
  const char* must_not;  // what the row guards against, for the failure message
};

std::string Get(const std::string& target) {
  return RequestBytes("GET", target);
}

std::string Answers(const std::string& body) {
  return RequestBytes("POST", "/api/answers", {"Content-Type: application/json"}, body);
}

// The body already carries the confirmation, so the rows built on this differ in their headers
// alone. The fixture is unused here; callers take the cookie from it themselves.
std::string Archive(ServerFixture&, const std::vector<std::string>& headers) {
  return RequestBytes("POST", "/teacher/archive", headers, "test=test&confirm=yes");
}

// The expected status tells the kinds of refusal apart: 400 for a target that is malformed or
// climbs out, 404 for a hidden or linked file, as if it did not exist, and 403 where the token,
// cookie or origin is at fault.
const SecurityCase kCases[] = {
    {"DotDot", [](auto&) { return Get("/../outside/secret.txt"); }, 400,
     "a file above the folder served"},
    {"EncodedDotDot", [](auto&) { return Get("/%2e%2e/outside/secret.txt"); }, 400,
     "a file above the folder served"},
    {"EncodedDotDotInside", [](auto&) { return Get("/sub/%2E%2E/%2e%2e/outside/secret.txt"); }, 400,
     "a file above the folder served"},
    {"EncodedSlash", [](auto&) { return Get("/sub%2ftest2"); }, 400,
     "an encoded separator taken as a folder"},
    {"EncodedBackslash", [](auto&) { return Get("/..%5coutside%5csecret.txt"); }, 400,
     "a backslash taken as a folder"},
    {"Backslash", [](auto&) { return Get("/sub\\test2"); }, 400, "a backslash taken as a folder"},
    {"EncodedNul", [](auto&) { return Get("/test%00.html"); }, 400, "a name cut at a NUL"},
    {"BadEscape", [](auto&) { return Get("/te%zzst"); }, 400, "a bad escape passed on"},
    {"Database", [](auto&) { return Get("/.quiz/answers.sqlite"); }, 404, "the database served"},
    {"EncodedDatabase", [](auto&) { return Get("/%2equiz/answers.sqlite"); }, 404,
     "the database served"},
    {"HiddenFile", [](auto&) { return Get("/.hidden"); }, 404, "a hidden file served"},
    {"LinkOut", [](auto&) { return Get("/link"); }, 404, "a link out of the folder followed"},
    {"FolderLinkOut", [](auto&) { return Get("/outdir/secret.txt"); }, 404,
     "a folder link out of the folder followed"},
    {"NotAbsolute", [](auto&) { return Get("test"); }, 400, "a target without / taken"},
    {"DashboardWithoutToken", [](auto&) { return Get("/teacher"); }, 403,
     "the dashboard without the token"},
    {"WrongToken", [](auto&) { return Get("/teacher?token=" + std::string(64, 'a')); }, 403,
     "a wrong token taken"},
    {"ShortToken",
     [](ServerFixture& f) { return Get("/teacher?token=" + f.token().substr(0, 63)); }, 403,
     "a token's prefix taken"},
    {"EventsWithoutToken", [](auto&) { return Get("/teacher/events"); }, 403,
     "the live answers without the token"},
    {"ExportWithoutToken", [](auto&) { return Get("/teacher/answers.csv"); }, 403,
     "the answers without the token"},
    {"TableWithoutToken", [](auto&) { return Get("/teacher/table.csv?test=test"); }, 403,
     "the table without the token"},
    {"WrongCookie",
     [](ServerFixture& f) {
       // The cookie's name ends in the port, which is known only from the running fixture.
       return RequestBytes(
           "GET", "/teacher/answers.csv",
           {"Cookie: quiz_teacher_" + std::to_string(f.port()) + "=" + std::string(64, '0')});
     },
     403, "a wrong cookie taken"},
    {"ArchiveWithoutCookie", [](ServerFixture& f) { return Archive(f, {}); }, 403,
     "answers cleared without the token"},
    {"ArchiveFromOtherOrigin",
     [](ServerFixture& f) {
       // The cookie is the right one, so the foreign Origin alone has to bring the refusal.
       return Archive(f, {f.Cookie(), "Origin: http://evil.example"});
     },
     403, "answers cleared from another origin"},
    {"ArchiveFromOtherSite",
     [](ServerFixture& f) {
       // Again the right cookie, this time with no Origin header, so Sec-Fetch-Site has to be
       // enough by itself.
       return Archive(f, {f.Cookie(), "Sec-Fetch-Site: cross-site"});
     },
     403, "answers cleared from another site"},
    {"ArchiveWithoutConfirmation",
     [](ServerFixture& f) {
       // Cookie and origin are given and only confirm=yes is left out. The 400 instead of 403
       // tells this refusal from one for missing rights.
       return RequestBytes("POST", "/teacher/archive", {f.Cookie(), "Origin: http://127.0.0.1"},
                           "test=test");
     },
     400, "answers cleared without the confirmation"},
    {"BodyTooLarge", [](auto&) { return Answers(std::string(300 * 1024, ' ')); }, 413,
     "a body over 256 KiB read"},
    {"HeaderTooLarge",
     [](auto&) {
       // The filler value alone is 9216 bytes, over the limit of 8192, in a request for an
       // ordinary page.
       return RequestBytes("GET", "/test", {"X-Filler: " + std::string(9 * 1024, 'x')});
     },
     431, "a header over 8 KiB read"},
    {"TooManyRecords",
     [](auto&) {
       // One record over the limit, numbered r0 to r500 so that no two are alike. Keep the records
       // small: past 256 KiB, about 523 bytes each, the body limit could give the same 413 and the
       // count would go untested.
       std::vector<results::AnswerRecord> records;
       for (int i = 0; i < 501; ++i) records.push_back(Record("r" + std::to_string(i)));
       return Answers(results::BatchToJson(records));
     },
     413, "a batch of over 500 records stored"},
    {"NotJson", [](auto&) { return Answers("{\"records\": [ {"); }, 400, "a malformed body stored"},
    {"NoRecords", [](auto&) { return Answers("{\"answers\": []}"); }, 400,
     "a body without records taken"},
    {"AnswersByGet", [](auto&) { return Get("/api/answers"); }, 405, "answers taken by GET"},
    {"GarbageRequestLine", [](auto&) { return std::string("HELLO THERE\r\n\r\n"); }, 400,
     "a garbage request taken"},
    {"BadContentLength",
     [](auto&) {
       // Written out by hand because the bad header is the point of the row: HTTP allows only
       // digits in Content-Length.
       return std::string("POST /api/answers HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n");
     },
     400, "a negative length taken"},
    {"ChunkedTooLarge",
     [](auto&) {
       std::string bytes =
           "POST /api/answers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
       // Each chunk is hexadecimal 1000, or 4096 bytes, so 80 of them make 327680 bytes, over 256
       // KiB. No length is announced, so the server can find the excess only by counting as it
       // reads.
       for (int i = 0; i < 80; ++i) bytes += "1000\r\n" + std::string(4096, ' ') + "\r\n";
       // The closing zero chunk keeps the body well formed, so the size is the only reason to
       // refuse it.
       return bytes + "0\r\n\r\n";
     },
     413, "an unbounded chunked body read"},
};

class SecurityTable : public testing::TestWithParam<SecurityCase> {};

// Every row gets a fresh server and runs the same checks after its own status: no secret text, no
// token, the nosniff header and an untouched store.
TEST_P(SecurityTable, Refused) {
  const SecurityCase& row = GetParam();
  ServerFixture fixture;
  // One record is stored beforehand so that the final size shows both kinds of damage: 0 would
  // mean an answer cleared, 2 an answer added.
  fixture.store().Keep({Record("kept-1")});
  const Response response = Exchange(fixture.port(), row.request(fixture));
  EXPECT_EQ(response.status, row.status) << row.must_not << "\n" << response.body;
  // Looked for whatever the status was, since an error page could carry the text too.
  for (const char* secret : {"DATABASE-SECRET", "HIDDEN-SECRET", "OUTSIDE-SECRET", "SECOND-TEST"}) {
    EXPECT_EQ(response.body.find(secret), std::string::npos)
        << row.must_not << ": " << secret << " served";
  }
  EXPECT_EQ(response.body.find(fixture.token()), std::string::npos) << "the token shown";
  EXPECT_EQ(response.Header("x-content-type-options"), "nosniff");
  EXPECT_EQ(fixture.store().Size(), 1u) << row.must_not << ": the store changed";
}

INSTANTIATE_TEST_SUITE_P(Server, SecurityTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerSecurity, TooManyRequestsFromOneAddressAreRefused) {
  // Three requests use up the burst, and the rate is low enough that the test counts on no refill
  // before the fourth.
  ServerFixture fixture(/*rate=*/0.001, /*burst=*/3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Exchange(fixture.port(), Get("/test")).status, 200) << "request " << i;
  // The fourth request is a valid batch, so the empty store below shows that the limit acts before
  // anything is kept.
  const Response refused =
      Exchange(fixture.port(), Answers(results::BatchToJson({Record("late")})));
  EXPECT_EQ(refused.status, 429);
  EXPECT_FALSE(refused.Header("retry-after").empty());
  EXPECT_EQ(fixture.store().Size(), 0u) << "a refused request stored its answer";
}

TEST(ServerSecurity, LearnerTextIsShownAsTextOnTheDashboard) {
  ServerFixture fixture;
  results::AnswerRecord record =
      Record("x1", "<img src=x onerror=alert(1)>", "<script>alert(2)</script>");
  // The leading quote and bracket would also break out of a quoted attribute, not just out of
  // element text.
  record.question_text = "\"><svg onload=alert(3)>";
  fixture.store().Keep({record});
  for (const char* target : {"/teacher", "/teacher/summary"}) {
    const Response page = Exchange(fixture.port(), RequestBytes("GET", target, {fixture.Cookie()}));
    ASSERT_EQ(page.status, 200) << target;
    // Only the raw opening bracket counts as a failure; the same text in escaped form may appear
    // on the page.
    EXPECT_EQ(page.body.find("<img src=x"), std::string::npos) << target;
    EXPECT_EQ(page.body.find("<script>alert"), std::string::npos) << target;
    EXPECT_EQ(page.body.find("<svg onload"), std::string::npos) << target;
  }
  const Response page =
      Exchange(fixture.port(), RequestBytes("GET", "/teacher", {fixture.Cookie()}));
  const std::string policy = page.Header("content-security-policy");
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
  // No inline script: every script element names its file.
  for (std::size_t at = page.body.find("<script"); at != std::string::npos;
       at = page.body.find("<script", at + 1)) {
    // The 12 characters compared are exactly "<script src=", so src has to be the first attribute.
    // Closing tags are not met by the search, as they begin with "</".
    EXPECT_EQ(page.body.compare(at, 12, "<script src="), 0) << page.body.substr(at, 40);
  }
}

// Follows a teacher's first visit: the token in the address is traded for a cookie by a redirect,
// and the cookie alone then opens the dashboard.
TEST(ServerSecurity, TokenBecomesACookieAndLeavesTheAddress) {
  ServerFixture fixture;
  const Response first = Exchange(fixture.port(), Get("/teacher?token=" + fixture.token()));
  ASSERT_EQ(first.status, 303);
  // The redirect target has no query, which is what takes the token out of the address.
  EXPECT_EQ(first.Header("location"), "/teacher");
  const std::string cookie = first.Header("set-cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(first.Header("referrer-policy"), "no-referrer");
  // Keeps the name=value part before the first semicolon, as a browser sends back no attributes.
  const std::string pair = cookie.substr(0, cookie.find(';'));
  // Another cookie stands in front, so the server has to search the list instead of reading only
  // its start.
  const Response dashboard =
      Exchange(fixture.port(), RequestBytes("GET", "/teacher", {"Cookie: other=1; " + pair}));
  EXPECT_EQ(dashboard.status, 200);
  EXPECT_EQ(dashboard.body.find(fixture.token()), std::string::npos) << "the page shows the token";
}

}  // namespace
}  // namespace serve_test
