// console.cc: placeholder until the terminal backend lands: no screen, no
// keys. (Being replaced by the ncursesw backend.)
#include "platform/console.h"

namespace {

class NoScreen : public Console {
 public:
  void Present(const Screen&, PresentWhen) override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return -1; }
  CursorShape ReadCursorShape() override { return {6, 7}; }
  void SetCursorShape(CursorShape) override {}
  void Restore() override {}
};

}  // namespace

std::unique_ptr<Console> OpenConsole() { return std::make_unique<NoScreen>(); }
