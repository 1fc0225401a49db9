// The baseline: a bare Qt Widgets program showing one empty 370 x 400 window.
#include "first_frame.h"

int main(int argc, char** argv) {
  return bench::RunWindowBench(argc, argv, [](bool) {
    auto window = std::make_shared<QWidget>();
    window->resize(370, 400);
    window->show();
    return window;
  });
}
