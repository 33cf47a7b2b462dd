// frame.cc: the drawn frame.
#include "platform/frame.h"

void DrawnFrame::Forget() {
  for (auto& row : cells_) {
    for (std::uint16_t& cell : row) cell = kUnknown;
  }
}
