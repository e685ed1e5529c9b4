// Key codes of EVENT_KEYPRESS (eventData1) and the caret of a text box, shared by the front end that
// delivers the user's typing and the callbacks that act on it.
#pragma once

// A printable key arrives as its character code; the keys below by their virtual-key code. A key
// held with the menu modifier (Ctrl) adds VAL_MENUKEY_MODIFIER to its code.
inline constexpr int VAL_MENUKEY_MODIFIER = 0x10000;
inline constexpr int VAL_UP_ARROW_VKEY = 0x0600, VAL_DOWN_ARROW_VKEY = 0x0700, VAL_LEFT_ARROW_VKEY = 0x0800,
                     VAL_RIGHT_ARROW_VKEY = 0x0900, VAL_F1_VKEY = 0x0F00, VAL_F2_VKEY = 0x1000,
                     VAL_F3_VKEY = 0x1300;

// The caret of a text box, kept by the front end as the user moves it (line and column, from 0);
// a callback that sets them moves the caret on the screen.
inline constexpr int TEXTBOX_CARET_LINE_ATTRIBUTE = 1100;
inline constexpr int TEXTBOX_CARET_COLUMN_ATTRIBUTE = 1101;
