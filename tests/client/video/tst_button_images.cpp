/*
 * Checks that toolbar and dialog buttons show the right resource image in each state. imageRows
 * builds the table of button, state and expected file; the parameterised test puts a real button
 * into that state and compares a grab of it with the image drawn by hand. A second test uses the
 * same table to check that the files of one button differ from each other, since two equal files
 * would let the first test pass on the wrong state.
 */
#include <client/video/WndToolBar.h>
#include <client/widgets/Dialog.h>
#include <client/widgets/PushButton.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Outside any namespace: the resource function is a global symbol.
static void initResources()
{
    Q_INIT_RESOURCE(client_resources);
}

namespace {

// Bits that can be combined; Plain is the absence of all of them.
enum State : unsigned { Plain = 0, Hover = 1, Pressed = 2, Disabled = 4, Checked = 8 };

struct ImageRow
{
    std::string name; // test row name
    std::string button;
    unsigned state;
    std::string image; // expected resource image
};

void PrintTo(const ImageRow &row, std::ostream *os)
{
    *os << row.name;
}

// Gives 4 rows to each button that cannot be checked, 8 to each that can, and 3 to closeBtn: 4 * 4
// + 3 * 8 + 3 = 43.
std::vector<ImageRow> imageRows()
{
    const struct
    {
        const char *word;
        unsigned state;
    } states[] = {{"", Plain},
                  {"Hover", Hover},
                  {"Pressed", Hover | Pressed},
                  {"Disabled", Disabled},
                  {"Checked", Checked},
                  {"CheckedHover", Checked | Hover},
                  {"CheckedPressed", Checked | Hover | Pressed},
                  {"CheckedDisabled", Checked | Disabled}};
    std::vector<ImageRow> rows;
    for (const char *button : {"cancelZoomBtn", "ptzCtlBtn", "smartBtn", "captureBtn", "talkingBtn",
                               "audioBtn", "driveAwayBtn"}) {
        const std::string b = button;
        const bool checkable = b == "smartBtn" || b == "talkingBtn" || b == "audioBtn";
        for (const auto &s : states) {
            if ((s.state & Checked) && !checkable)
                continue;
            std::string word = s.word;
            // The talk button shows its hover image while checked.
            if (b == "talkingBtn" && (s.state & Checked))
                word = (s.state & Disabled)  ? "Disabled"
                       : (s.state & Pressed) ? "Pressed"
                                             : "Hover";
            // The row name keeps the real state while the file name uses the replaced word:
            // talkingBtn with CheckedPressed becomes row talkingBtnCheckedPressed with image
            // talkingBtnPressed.png. The empty word is named Plain in the row but adds nothing to
            // the file name.
            rows.push_back({b + (*s.word ? s.word : "Plain"), b, s.state, b + word + ".png"});
        }
    }
    rows.push_back({"closeBtnPlain", "closeBtn", Plain, "closeBtn.png"});
    rows.push_back({"closeBtnHover", "closeBtn", Hover, "closeBtnHover.png"});
    rows.push_back({"closeBtnPressed", "closeBtn", Hover | Pressed, "closeBtnPressed.png"});
    return rows;
}

class ButtonImages : public ::testing::TestWithParam<ImageRow>
{
protected:
    static void SetUpTestSuite()
    {
        initResources();
        QFile sheet(":/stylesheet.qss");
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    // The style sheet belongs to the application, so it is cleared for the suites that run after
    // this one.
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

// Largest difference of one colour channel between two images of one size.
int maxDifference(const QImage &a, const QImage &b)
{
    // Walks a's size, so b must be at least as large; the caller checks that both are 30 x 30.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

} // namespace

TEST_P(ButtonImages, EachStateShowsItsOwnImage)
{
    const ImageRow &row = GetParam();
    WndToolBar bar(nullptr);
    Dialog dialog(0, nullptr);
    // The toolbar is searched first; a name it does not have is looked up in the dialog.
    QWidget *window = &bar;
    PushButton *button = bar.findChild<PushButton *>(QString::fromStdString(row.button));
    if (!button) {
        window = &dialog;
        button = dialog.findChild<PushButton *>(QString::fromStdString(row.button));
    }
    ASSERT_NE(button, nullptr);
    // A hidden button can neither take the pointer nor be relied on to appear in the grab.
    for (PushButton *b : bar.findChildren<PushButton *>())
        b->show();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    button->setChecked(row.state & Checked);
    button->setEnabled(!(row.state & Disabled));
    // The pointer goes over the button, or to a corner of the window that
    // no button covers.
    if (row.state & Hover)
        QTest::mouseMove(button, button->rect().center());
    else
        QTest::mouseMove(window, QPoint(window->width() - 1, window->height() - 1));
    // Lets the pointer move take effect before the button is set down and grabbed.
    QApplication::processEvents();
    // Sets the pressed look without a click, which would toggle a checkable button and run its
    // handlers.
    button->setDown(row.state & Pressed);

    // The window is grabbed, not the button, so that the background behind it is in the picture.
    // geometry() is relative to the button's parent, so this needs the button to be a direct child
    // of the window.
    const QImage shown =
        window->grab(button->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(30, 30));

    // The image's corners are transparent: there the grab shows the background.
    const QImage image(QString(":/images/") + QString::fromStdString(row.image));
    // A missing or unreadable file gives a null image of size 0 x 0 and stops here with its name.
    ASSERT_EQ(image.size(), QSize(30, 30)) << row.image;
    QImage expected(30, 30, QImage::Format_RGB32);
    expected.fill(shown.pixel(0, 0));
    // The temporary painter ends with this statement, so expected is complete before the
    // comparison.
    QPainter(&expected).drawImage(0, 0, image);

    // A difference of up to 3 in 255 per channel leaves room for rounding when half-transparent
    // pixels are blended.
    EXPECT_LE(maxDifference(shown, expected), 3) << row.image;
}

INSTANTIATE_TEST_SUITE_P(States, ButtonImages, ::testing::ValuesIn(imageRows()),
                         [](const ::testing::TestParamInfo<ImageRow> &info) {
                             return info.param.name;
                         });

TEST(ButtonImageFiles, StatesOfOneButtonDiffer)
{
    initResources();
    // The set merges states that share a file: the 8 talkingBtn rows leave 4 files, and so 6 pairs
    // to compare.
    std::map<std::string, std::set<std::string>> files;
    for (const ImageRow &row : imageRows())
        files[row.button].insert(row.image);
    for (const auto &entry : files) {
        std::vector<std::pair<std::string, QImage>> images;
        for (const std::string &file : entry.second)
            images.emplace_back(file, QImage(QString(":/images/") + QString::fromStdString(file)));
        for (size_t i = 0; i < images.size(); ++i) {
            for (size_t j = i + 1; j < images.size(); ++j)
                EXPECT_NE(images[i].second, images[j].second)
                    << images[i].first << " and " << images[j].first;
        }
    }
}
