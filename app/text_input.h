// The window's text field: the toolkit's multiline input, given only whole,
// valid UTF-8. FLTK 1.3.8's Fl_Input_::replace reads past the end of a
// pasted or dropped text that ends inside a character (and past a cut it
// makes itself to keep within the field's size), which corrupts the heap;
// every text that reaches the field goes through here first.
#pragma once

#include <string>

#include <FL/Fl_Multiline_Input.H>

class TextInput : public Fl_Multiline_Input {
 public:
  TextInput(int x, int y, int w, int h, const char* label = nullptr);

  /// Pastes and drops arrive valid and cut, at a whole character, to what
  /// the field still has room for.
  int handle(int event) override;

  /// Sets the field's text, made valid and cut at a whole character to the
  /// field's size.
  void set_text(const std::string& text);
};

/// `text` as valid UTF-8 of at most `room` bytes, cut at a whole character.
std::string text_for_field(const char* text, size_t length, size_t room);
