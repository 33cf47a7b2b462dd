// no_screen.cc: the console of a run without a terminal.
#include "platform/console.h"

namespace {

class NoScreen : public Console {
 public:
  void Present(const Screen&, PresentWhen) override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return -1; }
  CursorShape ReadCursorShape() override { return kNormalCursor; }
  void SetCursorShape(CursorShape) override {}
  void Restore() override {}
};

}  // namespace

std::unique_ptr<Console> MakeConsoleWithoutScreen() {
  return std::make_unique<NoScreen>();
}
