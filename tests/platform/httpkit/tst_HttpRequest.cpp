// The request parser over bytes: whole requests, pieces, limits, bad input.
#include <platform/httpkit/HttpRequest.h>

#include <support/test_support.h>

#include <gtest/gtest.h>

namespace {

using Status = HttpRequest::Status;

// Offers the bytes to the parser in slices of at most piece bytes until the status is no longer
// Incomplete. The return value is the last status, and used receives the sum of what each call
// took. piece must be above zero, or the loop would not advance.
HttpRequest::Status feedInPieces(HttpRequest &r, const QByteArray &bytes, int piece,
                                 qint64 *used = nullptr)
{
    qint64 total = 0;
    Status st = Status::Incomplete;
    for (int at = 0; at < bytes.size() && st == Status::Incomplete; at += piece) {
        qint64 n = 0;
        st = r.feed(bytes.constData() + at, qMin<qint64>(piece, bytes.size() - at), &n);
        total += n;
        // The next slice starts at at + piece whatever n says, so going on after a short take
        // would skip the bytes the parser left.
        if (n < qMin<qint64>(piece, bytes.size() - at))
            break;
    }
    if (used)
        *used = total;
    return st;
}

TEST(HttpRequestParse, TakesARequestWhetherWholeOrByteByByte)
{
    const QByteArray text = "POST /play%20control+x?a=b HTTP/1.1\r\nHost: h\r\n"
                            "Content-Length: 5\r\nX-Two: a\r\nx-two: b\r\n\r\nhelloNEXT";
    // One call with everything, slices of 7 that cut through names and line ends, and single bytes
    // must all give the same result.
    for (int piece : {int(text.size()), 7, 1}) {
        HttpRequest r;
        qint64 used = 0;
        ASSERT_EQ(int(feedInPieces(r, text, piece, &used)), int(Status::Complete)) << piece;
        // The text has 96 bytes and the request ends after 92. With slices of 7 the last one is
        // "oNEXT", of which only the "o" may be taken: 91 + 1 = 92.
        EXPECT_EQ(used, text.size() - 4) << "the next request's bytes are left";
        EXPECT_EQ(r.getMethod(), QByteArray("POST"));
        // Both %20 and + become a space and the query is cut off, while the raw path keeps all of
        // it as sent.
        EXPECT_EQ(r.getPath(), QByteArray("/play control x"));
        EXPECT_EQ(r.getRawPath(), QByteArray("/play%20control+x?a=b"));
        EXPECT_EQ(r.getBody(), QByteArray("hello"));
        EXPECT_EQ(r.getHeader("HOST"), QByteArray("h"));
        // Repeated headers are joined in order of arrival, and their names match in any letter
        // case.
        EXPECT_EQ(r.getHeader("x-two"), QByteArray("a, b"));
        EXPECT_TRUE(r.isKeepAlive());
    }
}

TEST(HttpRequestParse, EncodedPlusStaysAPlus)
{
    // A literal plus must be turned into a space before %2B is decoded, or at least apart from it,
    // or the encoded plus would end up as a space too. Hex digits count in either case.
    EXPECT_EQ(HttpRequest::decodePath("/a%2Bb+c%2e%2E"), QByteArray("/a+b c.."));
}

struct keep_row
{
    const char *name;
    const char *version;
    const char *connection;
    bool keep;
};

class HttpRequestKeepAlive : public ::testing::TestWithParam<keep_row>
{
};

TEST_P(HttpRequestKeepAlive, FollowsVersionAndConnectionHeader)
{
    QByteArray text = QByteArray("GET / ") + GetParam().version + "\r\n";
    // An empty string in the row stands for a request with no Connection header at all, which
    // tests the default of the version.
    if (*GetParam().connection)
        text += QByteArray("Connection: ") + GetParam().connection + "\r\n";
    text += "\r\n";
    HttpRequest r;
    ASSERT_EQ(int(r.feed(text.constData(), text.size(), nullptr)), int(Status::Complete));
    EXPECT_EQ(r.isKeepAlive(), GetParam().keep);
}

// HTTP/1.1 stays open and HTTP/1.0 closes unless the header says otherwise. "Close" with a capital
// shows that the value is compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Rows, HttpRequestKeepAlive,
    ::testing::Values(keep_row{"Http11", "HTTP/1.1", "", true},
                      keep_row{"Http11Close", "HTTP/1.1", "Close", false},
                      keep_row{"Http10", "HTTP/1.0", "", false},
                      keep_row{"Http10KeepAlive", "HTTP/1.0", "keep-alive", true}),
    [](const ::testing::TestParamInfo<keep_row> &i) { return std::string(i.param.name); });

struct bad_row
{
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits or underscores.
    const char *name;
    const char *text;
    Status status;
};

class HttpRequestRefuses : public ::testing::TestWithParam<bad_row>
{
};

TEST_P(HttpRequestRefuses, BadOrOversizedInput)
{
    HttpRequestLimits limits;
    // The two limits lie far apart so that a row shows which of them was applied.
    limits.maxRequestSize = 100;
    limits.maxMultiPartSize = 1000;
    HttpRequest r(limits);
    const QByteArray text = GetParam().text;
    // The rows with a Content-Length send no body, so the refusal has to come from the head alone.
    // A parser that waited for the body would answer Incomplete here.
    EXPECT_EQ(int(r.feed(text.constData(), text.size(), nullptr)), int(GetParam().status));
}

// In BodyAboveLimit the head takes 39 bytes, so 39 + 80 = 119 passes the limit of 100 though the
// body alone would not. A length that fits a signed 64-bit number but is too big gives TooLarge,
// and one that does not fit gives Bad. Two lengths are refused even when they agree.
INSTANTIATE_TEST_SUITE_P(
    Rows, HttpRequestRefuses,
    ::testing::Values(
        bad_row{"TwoWordRequestLine", "GET /\r\n\r\n", Status::Bad},
        bad_row{"NotHttp", "GET / FTP/1.0\r\n\r\n", Status::Bad},
        bad_row{"HeaderWithoutColon", "GET / HTTP/1.1\r\nnocolon\r\n\r\n", Status::Bad},
        bad_row{"NegativeLength", "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Status::Bad},
        bad_row{"TextLength", "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", Status::Bad},
        bad_row{"ChunkedBody", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                Status::Bad},
        bad_row{"BodyAboveLimit", "POST / HTTP/1.1\r\nContent-Length: 80\r\n\r\n",
                Status::TooLarge},
        bad_row{"EndlessHeaderLine",
                "GET / HTTP/1.1\r\nX: "
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaa",
                Status::TooLarge},
        // Lengths the parser must refuse without adding them to the head's size.
        bad_row{"LargestSignedLength",
                "POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n", Status::TooLarge},
        bad_row{"LargestSignedLengthLessOne",
                "POST / HTTP/1.1\r\nContent-Length: 9223372036854775806\r\n\r\n", Status::TooLarge},
        bad_row{"LengthAbove31Bits", "POST / HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n",
                Status::TooLarge},
        bad_row{"LengthAbove64Bits",
                "POST / HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n", Status::Bad},
        bad_row{"PlusSignedLength", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", Status::Bad},
        bad_row{"TwoLengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n",
                Status::Bad},
        bad_row{"MultipartLargestSignedLength",
                "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                "Content-Length: 9223372036854775807\r\n\r\n",
                Status::TooLarge},
        bad_row{"MultipartAboveItsLimit",
                "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                "Content-Length: 1001\r\n\r\n",
                Status::TooLarge}),
    [](const ::testing::TestParamInfo<bad_row> &i) { return std::string(i.param.name); });

TEST(HttpRequestParse, MultipartBodyMayExceedThePlainLimit)
{
    HttpRequestLimits limits;
    limits.maxRequestSize = 100;
    limits.maxMultiPartSize = 1000;
    HttpRequest r(limits);
    // The head is 87 bytes, within the plain limit of 100, and only the body passes it. The body
    // holds no boundary, so completion here depends on the declared length and not on the parts.
    const QByteArray text = "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                            "Content-Length: 500\r\n\r\n" +
                            QByteArray(500, 'y');
    EXPECT_EQ(int(r.feed(text.constData(), text.size(), nullptr)), int(Status::Complete));
    EXPECT_EQ(r.getBody().size(), 500);
}

} // namespace
