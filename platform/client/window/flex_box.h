#pragma once

#include <gtkmm/widget.h>

namespace corvane::client {

// Lays its children out one after another along a main axis (a column or a
// row), as the page's controls, Column and Row do: spacing between them,
// free space shared among expanding children by weight or spread by the
// main-axis alignment, and each child placed across by the cross-axis
// alignment. Children that are not visible take no space.
class FlexBox : public Gtk::Widget {
  public:
    enum class MainAlignment { start, center, end, spaceBetween, spaceAround, spaceEvenly };
    enum class CrossAlignment { start, center, end, stretch };

    explicit FlexBox(Gtk::Orientation orientation);
    ~FlexBox() override;

    void setLayout(MainAlignment main, CrossAlignment cross, double spacing);

    static MainAlignment mainAlignmentNamed(const std::string& name);
    static CrossAlignment crossAlignmentNamed(const std::string& name);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    // Column (vertical) or row (horizontal).
    Gtk::Orientation orientation_;
    MainAlignment mainAlignment_ = MainAlignment::start;
    CrossAlignment crossAlignment_ = CrossAlignment::start;
    // Logical pixels between two children.
    int spacing_ = 10;
};

}  // namespace corvane::client
