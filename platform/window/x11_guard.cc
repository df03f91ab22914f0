// The X11 side of keeping the window alive: an X error never ends the
// program, and a large selection (a paste or a drop that the sender hands
// over in pieces) is taken in here instead of by the toolkit, whose own
// piecewise transfer writes past its buffer for texts of about a megabyte.
#include "platform/window/window_system.h"

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The widget that asked the toolkit for the selection now arriving; the
// toolkit's own (it exports it, no header declares it).
extern Fl_Widget* fl_selection_requestor;

namespace platform {

namespace {

// Anything longer is no text to keep; the transfer is still drained so the
// sender is not left waiting, and nothing is pasted.
constexpr size_t kMaxSelectionBytes = size_t{64} << 20;
// A sender that sends no next piece within this time has given up.
constexpr int kPieceTimeoutMs = 5000;

int report_x_error(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  // A window that went away under a request (a drag source that vanished,
  // a dialog torn down) is no reason to lose the user's work.
  std::fprintf(stderr, "glyphwick: X error ignored: %s (request %d)\n", text,
               static_cast<int>(error->request_code));
  return 0;
}

struct PropertyWait {
  Window window;
  Atom property;
};

Bool is_new_piece(Display*, XEvent* event, XPointer arg) {
  const PropertyWait* wait = reinterpret_cast<const PropertyWait*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == wait->window &&
         event->xproperty.atom == wait->property && event->xproperty.state == PropertyNewValue;
}

// Waits for the next piece of the transfer; false when none came in time.
bool wait_for_piece(Display* display, PropertyWait* wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kPieceTimeoutMs);
  XEvent event;
  for (;;) {
    if (XCheckIfEvent(display, &event, is_new_piece, reinterpret_cast<XPointer>(wait))) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    const int fd = ConnectionNumber(display);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
    select(fd + 1, &fds, nullptr, nullptr, &tv);
    XEventsQueued(display, QueuedAfterReading);
  }
}

// Reads the property whole and deletes it (which asks the sender for the
// next piece); false when it cannot be read.
bool take_property(Display* display, Window window, Atom property, std::string* out, Atom* type) {
  long offset = 0;
  for (;;) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType,
                           &actual, &format, &count, &after, &data) != Success)
      return false;
    const size_t bytes = count * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
    if (data && out->size() + bytes <= kMaxSelectionBytes + (1 << 22))
      out->append(reinterpret_cast<const char*>(data), bytes);
    if (data) XFree(data);
    *type = actual;
    offset += static_cast<long>(bytes / 4);
    if (after == 0) break;
  }
  XDeleteProperty(display, window, property);
  return true;
}

// Text in ISO 8859-1, as the STRING type carries it, in UTF-8.
std::string latin1_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The source of the drop now being delivered: XdndDrop names it, and it
// waits for XdndFinished from the window it dropped on.
Window drop_source = None;

// Tells the drop's source that the drop is taken in, as the toolkit does
// after a drop it transferred itself.
void finish_drop(Display* display, Window requestor) {
  if (drop_source == None) return;
  XEvent finished;
  std::memset(&finished, 0, sizeof finished);
  finished.xclient.type = ClientMessage;
  finished.xclient.display = display;
  finished.xclient.window = drop_source;
  finished.xclient.message_type = XInternAtom(display, "XdndFinished", False);
  finished.xclient.format = 32;
  finished.xclient.data.l[0] = static_cast<long>(requestor);
  finished.xclient.data.l[1] = 1;  // accepted
  finished.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "XdndActionCopy", False));
  XSendEvent(display, drop_source, False, NoEventMask, &finished);
  XFlush(display);
  drop_source = None;
}

// The toolkit sees every X event after this; a selection that arrives in
// pieces is taken in here and handed to the widget that asked for it.
int take_large_selection(void* event, void*) {
  XEvent* xe = static_cast<XEvent*>(event);
  if (xe->type == ClientMessage && xe->xclient.format == 32 &&
      xe->xclient.message_type == XInternAtom(fl_display, "XdndDrop", False)) {
    drop_source = static_cast<Window>(xe->xclient.data.l[0]);
    return 0;  // the toolkit goes on to ask for the selection
  }
  if (xe->type != SelectionNotify || xe->xselection.property == None) return 0;
  Display* display = fl_display;
  const Window window = xe->xselection.requestor;
  const Atom property = xe->xselection.property;
  const Atom incr = XInternAtom(display, "INCR", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success)
    return 0;
  if (data) XFree(data);
  if (type != incr) return 0;

  // The pieces are announced as property changes on the requesting window.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes))
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
  XDeleteProperty(display, window, property);  // the sender's cue to start
  XFlush(display);
  PropertyWait wait{window, property};
  std::string text;
  Atom piece_type = None;
  bool complete = false;
  while (wait_for_piece(display, &wait)) {
    const size_t before = text.size();
    if (!take_property(display, window, property, &text, &piece_type)) break;
    XFlush(display);
    if (text.size() == before) {  // an empty piece ends the transfer
      complete = true;
      break;
    }
  }
  // A drop is answered whatever became of its text, so that its source
  // does not wait for ever.
  if (xe->xselection.selection == XInternAtom(display, "XdndSelection", False))
    finish_drop(display, window);
  Fl_Widget* requestor = fl_selection_requestor;
  if (!complete || text.size() > kMaxSelectionBytes || !requestor) return 1;
  if (piece_type == XA_STRING) text = latin1_to_utf8(text);
  text.push_back('\0');
  Fl::e_text = &text[0];
  Fl::e_length = static_cast<int>(text.size() - 1);
  requestor->handle(FL_PASTE);
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  return 1;
}

}  // namespace

void keep_x_errors_nonfatal() {
  XSetErrorHandler(report_x_error);
}

void take_large_selections() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Fl::add_system_handler(take_large_selection, nullptr);
}

}  // namespace platform
