// The window's colours as 0xRRGGBB words: said once here for the window,
// the sheet it shows and the icon that stands for it, so that all three
// match.
#pragma once

/// The window's background, and so the sheet's and the icon tile's.
constexpr unsigned kWindowRgb = 0x333333;
/// Labels: the buttons', the size field's, and the letter of the icon.
constexpr unsigned kLabelRgb = 0xBBBBBB;
/// The loaded font's name, and the icon's baseline.
constexpr unsigned kAccentRgb = 0xEE9977;
/// A problem said in the window's info box.
constexpr unsigned kProblemRgb = 0xFF5050;
/// The window's text field: its background, its text and selection, and
/// its cursor.
constexpr unsigned kFieldRgb = 0x404040;
constexpr unsigned kFieldTextRgb = 0xAAAAAA;
constexpr unsigned kCursorRgb = 0x993333;
