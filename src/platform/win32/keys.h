// keys.h: keys without a character, by their Windows virtual-key code, as
// the PC scan code that a PC keyboard gives after code 0.
#ifndef PLATFORM_WIN32_KEYS_H_
#define PLATFORM_WIN32_KEYS_H_

// The scan code of the cursor key, Insert, Delete or F1 to F12 whose
// virtual-key code is `virtual_key`, with the modifier that the key event's
// `control_key_state` holds (Alt before Ctrl, Ctrl before Shift, as on a
// PC); 0 for every other key, which gives the program nothing. A keypad key
// pressed with Alt gives nothing either: Alt and keypad digits type a
// character, which arrives when Alt is let go.
int PcScanCode(unsigned virtual_key, unsigned long control_key_state);

#endif  // PLATFORM_WIN32_KEYS_H_
