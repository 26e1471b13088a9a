// The preview's paging and zoom rules as numbers, without a window: what each command leaves in
// view and when it may run, for the cases the window's tests do not reach (an even page in a
// pair, a short last pair, a command that may not run, a page beyond the report).
#include "reports/PreviewView.h"

#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const PreviewView& v, std::ostream* os) {
    *os << "{page " << v.currentPage << ", " << v.pagesShown << " shown, zoom " << int(v.zoom)
        << "}";
}

namespace {

using Step = PreviewView (*)(const PreviewView&, int);

PreviewView Next(const PreviewView& v, int n) {
    return NextPages(v, n);
}
PreviewView Prev(const PreviewView& v, int n) {
    return PreviousPages(v, n);
}
PreviewView Pages(const PreviewView& v, int n) {
    return TogglePagesShown(v, n);
}
PreviewView In(const PreviewView& v, int n) {
    return ZoomIn(v, n);
}
PreviewView Out(const PreviewView& v, int n) {
    return ZoomOut(v, n);
}

constexpr PreviewZoom kWhole = PreviewZoom::WholePage;
constexpr PreviewZoom kMiddle = PreviewZoom::Middle;
constexpr PreviewZoom kFull = PreviewZoom::Full;

struct StepCase {
    const char* name;
    int pageCount;
    PreviewView before;
    Step step;
    PreviewView after;
};

class PreviewViewStep : public testing::TestWithParam<StepCase> {};

TEST_P(PreviewViewStep, LeavesInView) {
    const StepCase& c = GetParam();
    EXPECT_EQ(c.step(c.before, c.pageCount), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PreviewViewStep,
    testing::Values(
        // A pair starts on an odd page: page 2 of a pair goes on to 3|4, and back to 1|2.
        StepCase{"NextFromAnEvenPageOfAPair", 5, {2, 2, kWhole}, Next, {3, 2, kWhole}},
        StepCase{"PrevFromAPairGoesBackAWholePair", 5, {4, 2, kWhole}, Prev, {1, 2, kWhole}},
        // The last pair of an odd report is page 5 alone: there is no Next.
        StepCase{"NoNextAfterAShortLastPair", 5, {5, 2, kWhole}, Next, {5, 2, kWhole}},
        StepCase{"NoPrevOnTheFirstPage", 3, {1, 1, kWhole}, Prev, {1, 1, kWhole}},
        // One page: two side by side would show nothing more; back to one is still allowed.
        StepCase{"NoTwoPagesOfAOnePageReport", 1, {1, 1, kWhole}, Pages, {1, 1, kWhole}},
        StepCase{"BackToOnePageOfAOnePageReport", 1, {1, 2, kWhole}, Pages, {1, 1, kWhole}},
        StepCase{"NoTwoPagesWhileZoomedIn", 3, {1, 1, kMiddle}, Pages, {1, 1, kMiddle}},
        StepCase{"ZoomInSteps", 3, {1, 1, kMiddle}, In, {1, 1, kFull}},
        StepCase{"NoZoomInBeyondFull", 3, {1, 1, kFull}, In, {1, 1, kFull}},
        StepCase{"ZoomOutSteps", 3, {1, 1, kFull}, Out, {1, 1, kMiddle}},
        StepCase{"NoZoomOutBeyondTheWholePage", 3, {1, 1, kWhole}, Out, {1, 1, kWhole}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewView, APageIsClampedToTheReport) {
    EXPECT_EQ(WithPage({}, 9, 3).currentPage, 3);
    EXPECT_EQ(WithPage({}, 0, 3).currentPage, 1);
    EXPECT_EQ(WithPage({}, 4, 0).currentPage, 1); // an empty report still shows a sheet
}

TEST(PreviewView, TheCommandsStatesMatchWhatTheyDo) {
    const PreviewCommandStates on = PreviewCommandsEnabled({3, 2, kWhole}, 4);
    EXPECT_TRUE(on.prev);
    EXPECT_FALSE(on.next);
    EXPECT_TRUE(on.pages);
    EXPECT_TRUE(on.zoomIn);
    EXPECT_FALSE(on.zoomOut);
}

} // namespace
