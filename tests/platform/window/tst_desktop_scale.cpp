// The desktop's scale from the X resources, as the browsers read it.
#include <platform/window/desktop_scale.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct scale_row
{
    const char *name;
    const char *resources;
    double scale;
};

// GoogleTest finds this through argument-dependent lookup, so a failing row is shown by its name
// and not as raw bytes.
inline void PrintTo(const scale_row &row, std::ostream *os)
{
    *os << row.name;
}

class DesktopScale : public ::testing::TestWithParam<scale_row>
{
};

} // namespace

TEST_P(DesktopScale, ComesFromXftDpi)
{
    EXPECT_DOUBLE_EQ(platform::desktop_scale_of(GetParam().resources), GetParam().scale);
}

// The scale is the dpi over 96: 144 gives 1.5, 120 gives 1.25 and 288 gives 3. When the resource
// occurs twice the later line wins. Text that isn't wholly a number, such as 192dpi, falls back to
// 1, and so do 72, which lies below the base, and 9600, which would mean a scale of 100.
INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopScale,
    ::testing::Values(scale_row{"None", "", 1.0},
                      scale_row{"Scale2", "Xft.antialias:\t1\nXft.dpi:\t192\n", 2.0},
                      scale_row{"Fractional", "Xft.dpi: 144\n", 1.5},
                      scale_row{"LastCounts", "Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},
                      scale_row{"SpacesAround", "  Xft.dpi  :  120  \n", 1.25},
                      scale_row{"OtherResource", "Xcursor.size:\t48\n", 1.0},
                      scale_row{"NotANumber", "Xft.dpi:\tlarge\n", 1.0},
                      scale_row{"Trailing", "Xft.dpi:\t192dpi\n", 1.0},
                      scale_row{"BelowBase", "Xft.dpi:\t72\n", 1.0},
                      scale_row{"BeyondReason", "Xft.dpi:\t9600\n", 1.0},
                      scale_row{"NoNewline", "Xft.dpi:\t288", 3.0}),
    [](const ::testing::TestParamInfo<scale_row> &info) { return std::string(info.param.name); });
