// The page viewport search over AT-SPI, against a stand-in registry and
// browser tree on a bus of the test's own (tests/platform/window/
// atspi_standin.py): which document is the page, and what a later question
// about it answers.
#include <platform/window/page_viewport.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using platform::window_rect;

namespace {

bool pump_until(const std::function<bool()> &cond, int timeout_ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QByteArray read_line(QProcess &p)
{
    QByteArray out;
    pump_until([&] {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
        return out.contains('\n') || p.state() == QProcess::NotRunning;
    });
    return out.trimmed();
}

class AtspiStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(m_bus.waitForStarted(5000)) << "no dbus-daemon";
        const QByteArray address = read_line(m_bus);
        ASSERT_FALSE(address.isEmpty());
        m_tree.start("/usr/bin/python3", {QString(ATSPI_STANDIN), QString::fromUtf8(address)});
        ASSERT_TRUE(m_tree.waitForStarted(5000));
        ASSERT_EQ(read_line(m_tree), "ready") << m_tree.readAllStandardError().constData();
        // The search asks this bus instead of the session's.
        qputenv("AT_SPI_BUS_ADDRESS", address);
        viewport = platform::make_atspi_viewport();
    }

    void TearDown() override
    {
        viewport.reset();
        qunsetenv("AT_SPI_BUS_ADDRESS");
        for (QProcess *p : {&m_tree, &m_bus}) {
            p->closeWriteChannel();
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    bool tell(const QByteArray &line)
    {
        m_tree.write(line + "\n");
        return read_line(m_tree) == "ok";
    }

    std::unique_ptr<platform::page_viewport> viewport;

private:
    QProcess m_bus;
    QProcess m_tree;
};

struct search_row
{
    const char *name;
    const char *title;
    window_rect window;
    bool found;
    window_rect page;
};

inline void PrintTo(const search_row &row, std::ostream *os)
{
    *os << row.name;
}

class AtspiSearch : public AtspiStandIn, public ::testing::WithParamInterface<search_row>
{
};

} // namespace

TEST_P(AtspiSearch, FindsTheShowingPageOfTheWindow)
{
    const search_row &row = GetParam();
    window_rect page;
    ASSERT_EQ(viewport->locate(row.title, row.window, &page), row.found);
    EXPECT_EQ(viewport->located(), row.found);
    if (!row.found)
        return;
    EXPECT_EQ(page.x, row.page.x);
    EXPECT_EQ(page.y, row.page.y);
    EXPECT_EQ(page.width, row.page.width);
    EXPECT_EQ(page.height, row.page.height);
}

// The browser's window is "Camera page - Browser" at (100, 80, 1000, 700):
// its page lies below a toolbar holding a small side document, beside a
// background tab's larger document that is not showing. A second window of
// the same browser, "Camera page [2] - Browser", lies at the same place.
INSTANTIATE_TEST_SUITE_P(
    Rows, AtspiSearch,
    ::testing::Values(
        search_row{
            "ByTitle", "Camera page - Browser", {100, 80, 1000, 700}, true, {100, 216, 1000, 564}},
        search_row{"ByRectangleWithAnotherTitle",
                   "Renamed - Browser",
                   {100, 80, 1000, 700},
                   true,
                   {100, 216, 1000, 564}},
        search_row{"ByTitleOverAnotherWindowAtTheSamePlace",
                   "Camera page [2] - Browser",
                   {100, 80, 1000, 700},
                   true,
                   {100, 160, 1000, 620}},
        // The browser at scale 2 tells its places in its own pixels, from its
        // window's place halved.
        search_row{"AtScale2FromAnOddPlace",
                   "Camera page - Browser",
                   {201, 161, 2000, 1400},
                   true,
                   {201, 433, 2000, 1128}},
        search_row{
            "OtherWindow", "Other page - Browser", {0, 0, 300, 200}, true, {0, 40, 300, 160}},
        search_row{"NoSuchWindow", "Nothing", {5, 5, 50, 50}, false, {}},
        search_row{
            "TitleOfAWindowElsewhere", "Other page - Browser", {500, 500, 100, 100}, false, {}}),
    [](const ::testing::TestParamInfo<search_row> &info) { return std::string(info.param.name); });

TEST_F(AtspiStandIn, RefreshAnswersTheDocumentsNewPlaceAndSaysWhenItWent)
{
    window_rect page;
    ASSERT_TRUE(viewport->locate("Camera page - Browser", {100, 80, 1000, 700}, &page));
    ASSERT_TRUE(tell("doc /panel/doc 100 250 1000 530"));
    int answers = 0;
    bool ok = false;
    window_rect seen;
    auto done = [&](bool good, const window_rect &r) {
        ++answers;
        ok = good;
        seen = r;
    };
    viewport->refresh({100, 80, 1000, 700}, done);
    EXPECT_TRUE(viewport->refreshing());
    // One question at a time.
    viewport->refresh({100, 80, 1000, 700}, done);
    ASSERT_TRUE(pump_until([&] { return answers > 0; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen.y, 250);
    EXPECT_EQ(seen.height, 530);
    EXPECT_FALSE(viewport->refreshing());

    ASSERT_TRUE(tell("drop /panel/doc"));
    viewport->refresh({100, 80, 1000, 700}, done);
    ASSERT_TRUE(pump_until([&] { return answers > 1; }));
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(viewport->located());
}

TEST_F(AtspiStandIn, RefreshAtAScaleCountsFromTheWindowsOwnPlace)
{
    // The browser at scale 2: its frame (100, 80, 1000, 700) in its own
    // pixels, the window's place and size halved, the odd pixel dropped.
    window_rect page;
    ASSERT_TRUE(viewport->locate("Camera page - Browser", {201, 161, 2000, 1400}, &page));
    struct row
    {
        const char *name;
        window_rect window;
        const char *doc;
        window_rect page;
    };
    const row rows[] = {
        {"odd place", {201, 161, 2000, 1400}, "100 250 1000 530", {201, 501, 2000, 1060}},
        {"even place", {200, 160, 2000, 1400}, "100 250 1000 530", {200, 500, 2000, 1060}},
        {"odd size", {201, 161, 2001, 1401}, "100 250 1000 530", {201, 501, 2001, 1061}},
        {"a bar below the page",
         {201, 161, 2000, 1400},
         "100 250 1000 500",
         {201, 501, 2000, 1000}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(tell(QByteArray("doc /panel/doc ") + r.doc));
        bool answered = false, ok = false;
        window_rect seen;
        viewport->refresh(r.window, [&](bool good, const window_rect &e) {
            answered = true;
            ok = good;
            seen = e;
        });
        ASSERT_TRUE(pump_until([&] { return answered; }));
        EXPECT_TRUE(ok);
        EXPECT_EQ(seen.x, r.page.x);
        EXPECT_EQ(seen.y, r.page.y);
        EXPECT_EQ(seen.width, r.page.width);
        EXPECT_EQ(seen.height, r.page.height);
    }
}

TEST_F(AtspiStandIn, ABrowserTooSlowForOneSearchIsFoundByALaterOne)
{
    // 200 ms an answer: the whole search takes longer than the first
    // search's time; each later one is given more, up to four times.
    ASSERT_TRUE(tell("slow 200"));
    window_rect page;
    const window_rect window{100, 80, 1000, 700};
    EXPECT_FALSE(viewport->locate("Camera page - Browser", window, &page));
    bool found = false;
    for (int attempt = 0; attempt < 3 && !found; ++attempt)
        found = viewport->locate("Camera page - Browser", window, &page);
    ASSERT_TRUE(found);
    EXPECT_EQ(page.y, 216);
    EXPECT_EQ(page.height, 564);
}

TEST(AtspiNoBus, WithoutAnyBusNothingIsFound)
{
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("AT_SPI_BUS_ADDRESS");
    auto viewport = platform::make_atspi_viewport();
    window_rect page;
    EXPECT_FALSE(viewport->locate("Camera page - Browser", {100, 80, 1000, 700}, &page));
    EXPECT_FALSE(viewport->located());
    if (!session.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", session);
}
