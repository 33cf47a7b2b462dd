// keys.cc: the extended keys of a PC keyboard, one row per key: the scan
// code alone, with Shift, with Ctrl and with Alt. Shift leaves the cursor
// block as it is, as the PC's grey keys do.
#include "platform/win32/keys.h"

#include <windows.h>

namespace {

struct ExtendedKey {
  unsigned virtual_key;
  unsigned char plain;
  unsigned char shift;
  unsigned char control;
  unsigned char alt;
};

const ExtendedKey kExtendedKeys[] = {
    {VK_HOME, 71, 71, 119, 151},   {VK_UP, 72, 72, 141, 152},
    {VK_PRIOR, 73, 73, 132, 153},  {VK_LEFT, 75, 75, 115, 155},
    {VK_RIGHT, 77, 77, 116, 157},  {VK_END, 79, 79, 117, 159},
    {VK_DOWN, 80, 80, 145, 160},   {VK_NEXT, 81, 81, 118, 161},
    {VK_INSERT, 82, 82, 146, 162}, {VK_DELETE, 83, 83, 147, 163},
    {VK_F1, 59, 84, 94, 104},      {VK_F2, 60, 85, 95, 105},
    {VK_F3, 61, 86, 96, 106},      {VK_F4, 62, 87, 97, 107},
    {VK_F5, 63, 88, 98, 108},      {VK_F6, 64, 89, 99, 109},
    {VK_F7, 65, 90, 100, 110},     {VK_F8, 66, 91, 101, 111},
    {VK_F9, 67, 92, 102, 112},     {VK_F10, 68, 93, 103, 113},
    {VK_F11, 133, 135, 137, 139},  {VK_F12, 134, 136, 138, 140},
};

enum class Modifier { kNone, kShift, kControl, kAlt };

Modifier ModifierOf(unsigned long state) {
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) return Modifier::kAlt;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) {
    return Modifier::kControl;
  }
  if (state & SHIFT_PRESSED) return Modifier::kShift;
  return Modifier::kNone;
}

bool IsFunctionKey(unsigned virtual_key) {
  return virtual_key >= VK_F1 && virtual_key <= VK_F12;
}

}  // namespace

int PcScanCode(unsigned virtual_key, unsigned long control_key_state) {
  const Modifier modifier = ModifierOf(control_key_state);
  // The grey cursor keys carry the enhanced-key flag; without it the key
  // is on the keypad.
  if (modifier == Modifier::kAlt && !IsFunctionKey(virtual_key) &&
      (control_key_state & ENHANCED_KEY) == 0) {
    return 0;
  }
  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.virtual_key != virtual_key) continue;
    switch (modifier) {
      case Modifier::kNone:
        return key.plain;
      case Modifier::kShift:
        return key.shift;
      case Modifier::kControl:
        return key.control;
      case Modifier::kAlt:
        return key.alt;
    }
  }
  return 0;
}
