// Where a window goes beside its owner: the side with room, else the screen's edge on
// the side with more, never off the screen.

#include "platform/vcl/Screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Beside {
  const char* name;
  TScreenRect owner;
  int top;
  int x;
  int y;
};

struct PlacesBeside : ::testing::TestWithParam<Beside> {};

// A screen of 1000 by 800 below a panel of 30, a window of 300 by 200 to place.
TEST_P(PlacesBeside, TheSideWithRoomElseTheEdgeOfTheOtherAndOnTheScreen) {
  const Beside& b = GetParam();
  TPoint p = PlaceBeside(TScreenRect{0, 30, 1000, 770}, b.owner, b.top, 300, 200);
  EXPECT_EQ(p.X, b.x);
  EXPECT_EQ(p.Y, b.y);
}

const Beside kBeside[] = {
    {"RoomOnTheRight", {50, 100, 500, 400}, 250, 550, 250},
    {"RightJustFits", {100, 100, 600, 400}, 250, 700, 250},
    {"OnlyTheLeftHasRoom", {400, 100, 500, 400}, 250, 100, 250},
    {"NeitherMoreOnTheRight", {100, 100, 750, 400}, 250, 700, 250},
    {"NeitherMoreOnTheLeft", {200, 100, 750, 400}, 250, 0, 250},
    {"KeptAboveTheBottom", {50, 100, 500, 700}, 750, 550, 600},
    {"KeptBelowThePanel", {50, 0, 500, 400}, 5, 550, 30},
};
INSTANTIATE_TEST_SUITE_P(Cases, PlacesBeside, ::testing::ValuesIn(kBeside),
                         [](const auto& info) { return std::string(info.param.name); });

struct Inside {
  const char* name;
  TScreenRect window;
  TScreenRect kept;
};

struct KeepsInside : ::testing::TestWithParam<Inside> {};

// The same screen: a window is moved in first, and shrunk only where it is larger.
TEST_P(KeepsInside, MovedInThenShrunk) {
  const Inside& c = GetParam();
  TScreenRect r = KeptInside(TScreenRect{0, 30, 1000, 770}, c.window);
  EXPECT_EQ(r.Left, c.kept.Left);
  EXPECT_EQ(r.Top, c.kept.Top);
  EXPECT_EQ(r.Width, c.kept.Width);
  EXPECT_EQ(r.Height, c.kept.Height);
}

const Inside kInside[] = {
    {"AlreadyInside", {10, 40, 300, 200}, {10, 40, 300, 200}},
    {"BelowTheBottom", {10, 700, 300, 200}, {10, 600, 300, 200}},
    {"PastTheRight", {900, 40, 300, 200}, {700, 40, 300, 200}},
    {"AboveAndLeft", {-50, 0, 300, 200}, {0, 30, 300, 200}},
    {"TallerThanTheArea", {10, 300, 300, 900}, {10, 30, 300, 770}},
    {"LargerEveryWay", {-5, -5, 1600, 1000}, {0, 30, 1000, 770}},
};
INSTANTIATE_TEST_SUITE_P(Cases, KeepsInside, ::testing::ValuesIn(kInside),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
