// FlexBox's arithmetic on real GTK widgets: where each child of a column or
// a row lands for every main-axis and cross-axis alignment, how free space
// is shared by weight, and how children shrink when room is short. Runs on
// an X server of its own (see CMakeLists.txt).
#include "platform/client/window/flex_box.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/client/control_description.h"
#include "platform/client/window/layout_wrapper.h"

namespace corvane::client {
namespace {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& box, std::ostream* out) {
    *out << "{x " << box.x << ", y " << box.y << ", " << box.width << "x" << box.height << "}";
}

// A child that asks for fixed sizes: (minimum, natural) along each axis.
class SizedChild : public Gtk::Widget {
  public:
    SizedChild(int minimumWidth, int naturalWidth, int minimumHeight, int naturalHeight)
        : minimumWidth_(minimumWidth),
          naturalWidth_(naturalWidth),
          minimumHeight_(minimumHeight),
          naturalHeight_(naturalHeight) {}

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        const bool horizontal = orientation == Gtk::Orientation::HORIZONTAL;
        minimum = horizontal ? minimumWidth_ : minimumHeight_;
        natural = horizontal ? naturalWidth_ : naturalHeight_;
        minimumBaseline = naturalBaseline = -1;
    }

  private:
    int minimumWidth_, naturalWidth_, minimumHeight_, naturalHeight_;
};

class FlexBoxTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check()) << "needs a display";
        Gtk::init_gtkmm_internals();
    }

    // A column (or row) of `children`, laid out in `width` x `height`.
    std::vector<Box> layOut(Gtk::Orientation orientation, FlexBox::MainAlignment main,
                            FlexBox::CrossAlignment cross, int spacing,
                            const std::vector<Gtk::Widget*>& children, int width, int height) {
        FlexBox box(orientation);
        box.setLayout(main, cross, spacing);
        for (auto* child : children) child->set_parent(box);
        box.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
        std::vector<Box> placed;
        for (auto* child : children) {
            if (!child->get_visible()) continue;
            const auto allocation = child->get_allocation();
            placed.push_back({allocation.get_x(), allocation.get_y(), allocation.get_width(),
                              allocation.get_height()});
        }
        return placed;
    }

    // Two children 40 wide, 20 and 30 high, in a column 100 x 200 with 10
    // between them: 140 pixels to spare.
    std::vector<Box> column(FlexBox::MainAlignment main,
                            FlexBox::CrossAlignment cross = FlexBox::CrossAlignment::start) {
        return layOut(Gtk::Orientation::VERTICAL, main, cross, 10,
                      {Gtk::make_managed<SizedChild>(40, 40, 20, 20),
                       Gtk::make_managed<SizedChild>(40, 40, 30, 30)},
                      100, 200);
    }

    // A child wrapped as the page wraps a control, with its "expand".
    Gtk::Widget* expanding(double weight, int height) {
        auto control = std::make_shared<ControlDescription>(
            protocol::ControlRecord{next_++, "Text", {{"expand", weight}}, {}}, nullptr);
        return Gtk::make_managed<LayoutWrapper>(
            control, *Gtk::make_managed<SizedChild>(40, 40, height, height));
    }

  private:
    protocol::ControlId next_ = 1;
};

using Main = FlexBox::MainAlignment;
using Cross = FlexBox::CrossAlignment;

TEST_F(FlexBoxTest, MainAxisAlignmentPlacesTheFreeSpace) {
    EXPECT_EQ(column(Main::start), (std::vector<Box>{{0, 0, 40, 20}, {0, 30, 40, 30}}));
    EXPECT_EQ(column(Main::center), (std::vector<Box>{{0, 70, 40, 20}, {0, 100, 40, 30}}));
    EXPECT_EQ(column(Main::end), (std::vector<Box>{{0, 140, 40, 20}, {0, 170, 40, 30}}));
    EXPECT_EQ(column(Main::spaceBetween), (std::vector<Box>{{0, 0, 40, 20}, {0, 170, 40, 30}}));
    // A quarter of the free space at each end, half between.
    EXPECT_EQ(column(Main::spaceAround), (std::vector<Box>{{0, 35, 40, 20}, {0, 135, 40, 30}}));
    // A third before, between and after, rounded to whole pixels.
    EXPECT_EQ(column(Main::spaceEvenly), (std::vector<Box>{{0, 47, 40, 20}, {0, 123, 40, 30}}));
}

TEST_F(FlexBoxTest, CrossAxisAlignmentPlacesEachChildAcross) {
    EXPECT_EQ(column(Main::start, Cross::start)[0], (Box{0, 0, 40, 20}));
    EXPECT_EQ(column(Main::start, Cross::center)[0], (Box{30, 0, 40, 20}));
    EXPECT_EQ(column(Main::start, Cross::end)[0], (Box{60, 0, 40, 20}));
    EXPECT_EQ(column(Main::start, Cross::stretch)[0], (Box{0, 0, 100, 20}));
}

TEST_F(FlexBoxTest, ARowLaysOutAlongItsWidth) {
    const auto placed = layOut(Gtk::Orientation::HORIZONTAL, Main::end, Cross::center, 5,
                               {Gtk::make_managed<SizedChild>(30, 30, 10, 10),
                                Gtk::make_managed<SizedChild>(50, 50, 20, 20)},
                               200, 40);
    EXPECT_EQ(placed, (std::vector<Box>{{115, 15, 30, 10}, {150, 10, 50, 20}}));
}

TEST_F(FlexBoxTest, ExpandingChildrenShareAllTheFreeSpaceByWeight) {
    // 200 - (20 + 10 + 30 + 10 + 10) = 120 to share one to three, and the
    // child that does not expand keeps its size.
    const auto placed =
        layOut(Gtk::Orientation::VERTICAL, Main::center, Cross::start, 10,
               {expanding(1, 20), expanding(3, 30), Gtk::make_managed<SizedChild>(40, 40, 10, 10)},
               100, 200);
    EXPECT_EQ(placed, (std::vector<Box>{{0, 0, 40, 50}, {0, 60, 40, 120}, {0, 190, 40, 10}}));
}

TEST_F(FlexBoxTest, ChildrenShrinkTowardTheirMinimumsWhenRoomIsShort) {
    // Naturals 100 + 100 in 150: 50 short; the first can give 50, the
    // second 20, in that proportion, to fill the room exactly.
    const auto placed = layOut(Gtk::Orientation::VERTICAL, Main::start, Cross::start, 0,
                               {Gtk::make_managed<SizedChild>(10, 10, 50, 100),
                                Gtk::make_managed<SizedChild>(10, 10, 80, 100)},
                               10, 150);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].height + placed[1].height, 150);
    EXPECT_GE(placed[0].height, 50);
    EXPECT_GE(placed[1].height, 80);
    EXPECT_EQ(placed[1].y, placed[0].height);
    EXPECT_EQ(placed[0].height, 64);
}

TEST_F(FlexBoxTest, AHiddenChildTakesNoSpaceAndNoGap) {
    auto* hidden = Gtk::make_managed<SizedChild>(40, 40, 50, 50);
    hidden->set_visible(false);
    const auto placed = layOut(Gtk::Orientation::VERTICAL, Main::start, Cross::start, 10,
                               {Gtk::make_managed<SizedChild>(40, 40, 20, 20), hidden,
                                Gtk::make_managed<SizedChild>(40, 40, 30, 30)},
                               100, 200);
    EXPECT_EQ(placed, (std::vector<Box>{{0, 0, 40, 20}, {0, 30, 40, 30}}));
}

TEST_F(FlexBoxTest, AColumnAsksForItsChildrenAndTheGapsBetweenThem) {
    FlexBox box(Gtk::Orientation::VERTICAL);
    box.setLayout(Main::start, Cross::start, 10);
    Gtk::make_managed<SizedChild>(40, 60, 15, 20)->set_parent(box);
    Gtk::make_managed<SizedChild>(30, 80, 25, 30)->set_parent(box);
    int minimum = 0, natural = 0, ignored = 0;
    box.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, ignored, ignored);
    EXPECT_EQ(minimum, 15 + 10 + 25);
    EXPECT_EQ(natural, 20 + 10 + 30);
    box.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    EXPECT_EQ(minimum, 40) << "the widest child's minimum";
    EXPECT_EQ(natural, 80) << "the widest child's natural width";
}

}  // namespace
}  // namespace corvane::client
