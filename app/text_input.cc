/*
 * Repairs and shortens text before Fl_Multiline_Input gets it: set_text does so for text the
 * program sets, handle for pastes and drops, both through text_for_field.
 */
#include "app/text_input.h"

#include <FL/Fl.H>

#include "textutil/bounded.h"
#include "textutil/text.h"

std::string text_for_field(const char* text, size_t length, size_t room) {
  std::string valid =
      is_valid_utf8(text, length) ? std::string(text, length) : valid_utf8(text, length);
  // The cut comes after the repair, which can change the length. With a room of 4, "aé€" (1, 2 and
  // 3 bytes) is cut to "aé".
  valid.resize(whole_character_prefix(valid.data(), valid.size(), room));
  return valid;
}

TextInput::TextInput(int x, int y, int w, int h, const char* label)
    : Fl_Multiline_Input(x, y, w, h, label) {}

int TextInput::handle(int event) {
  if (event != FL_PASTE || !Fl::e_text || Fl::e_length < 0)
    return Fl_Multiline_Input::handle(event);
  // The pasted text replaces the selection; what fits is the field's room
  // plus the selection it takes the place of.
  const int selected = position() > mark() ? position() - mark() : mark() - position();
  // With a maximum of 100, 98 bytes held and 5 selected, 7 bytes fit.
  const int room = maximum_size() - size() + selected;
  const size_t length = static_cast<size_t>(Fl::e_length);
  std::string text =
      text_for_field(Fl::e_text, length, room > 0 ? static_cast<size_t>(room) : 0);
  char* const given = Fl::e_text;
  const int given_length = Fl::e_length;
  Fl::e_text = &text[0];
  Fl::e_length = static_cast<int>(text.size());
  const int handled = Fl_Multiline_Input::handle(event);
  // The event's own buffer goes back before text is destroyed, since Fl::e_text points into text
  // until here.
  Fl::e_text = given;
  Fl::e_length = given_length;
  return handled;
}

void TextInput::set_text(const std::string& text) {
  const std::string fit = text_for_field(text.data(), text.size(),
                                         static_cast<size_t>(maximum_size()));
  value(fit.data(), static_cast<int>(fit.size()));
}
