/* A drag-and-drop source for the window tests: drops data onto a point of a
 * real window through the XDND protocol, as a file manager does.
 *
 *   xdnd_drop WINDOW X Y TYPE FILE
 *   xdnd_drop --vanish WINDOW X Y TYPE FILE
 *   xdnd_drop --incr WINDOW X Y TYPE FILE
 *
 * WINDOW is the target's X window id, X and Y a point in it, TYPE the data's
 * type ("text/uri-list", "text/plain;charset=utf-8"), FILE holds the data.
 * It announces the type, moves over the point, waits for the target's status,
 * drops, answers the target's request for the data and waits for the target
 * to finish. Exit status 0 when the target accepted and finished, 1 when it
 * refused or did not answer within five seconds, 2 for bad arguments.
 * With --vanish it enters and moves over the point, then goes away at once
 * without waiting or dropping, as a crashed source would: the target's
 * answers then go to a window that no longer exists. With --incr it hands
 * the data over in pieces of 64 KiB (the INCR protocol), as senders of large
 * selections do.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

static Display* display;
static Window source;
static Atom a_enter, a_position, a_status, a_drop, a_finished, a_selection,
    a_action_copy, a_type;

static void send_message(Window target, Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = display;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &e);
  XFlush(display);
}

/* Waits up to `ms` milliseconds for the next event. */
static int next_event(XEvent* e, int ms) {
  struct timeval end, now;
  gettimeofday(&end, NULL);
  end.tv_sec += ms / 1000;
  end.tv_usec += (ms % 1000) * 1000;
  if (end.tv_usec >= 1000000) {
    end.tv_sec += 1;
    end.tv_usec -= 1000000;
  }
  for (;;) {
    if (XPending(display)) {
      XNextEvent(display, e);
      return 1;
    }
    gettimeofday(&now, NULL);
    long left = (end.tv_sec - now.tv_sec) * 1000 + (end.tv_usec - now.tv_usec) / 1000;
    if (left <= 0) return 0;
    int fd = ConnectionNumber(display);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    struct timeval wait = {left / 1000, (left % 1000) * 1000};
    select(fd + 1, &fds, NULL, NULL, &wait);
  }
}

/* The data of FILE, whole. */
static unsigned char* read_whole(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  rewind(f);
  unsigned char* data = malloc(*size > 0 ? (size_t)*size : 1);
  if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
    free(data);
    data = NULL;
  }
  fclose(f);
  return data;
}

int main(int argc, char** argv) {
  int vanish = argc > 1 && strcmp(argv[1], "--vanish") == 0;
  int incr = argc > 1 && strcmp(argv[1], "--incr") == 0;
  if (vanish || incr) {
    argv++;
    argc--;
  }
  if (argc != 6) {
    fprintf(stderr, "usage: xdnd_drop [--vanish | --incr] WINDOW X Y TYPE FILE\n");
    return 2;
  }
  Window target = (Window)strtoul(argv[1], NULL, 0);
  int x = atoi(argv[2]), y = atoi(argv[3]);
  long size = 0;
  unsigned char* data = read_whole(argv[5], &size);
  if (!data) {
    fprintf(stderr, "xdnd_drop: cannot read %s\n", argv[5]);
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xdnd_drop: no display\n");
    return 2;
  }
  a_enter = XInternAtom(display, "XdndEnter", False);
  a_position = XInternAtom(display, "XdndPosition", False);
  a_status = XInternAtom(display, "XdndStatus", False);
  a_drop = XInternAtom(display, "XdndDrop", False);
  a_finished = XInternAtom(display, "XdndFinished", False);
  a_selection = XInternAtom(display, "XdndSelection", False);
  a_action_copy = XInternAtom(display, "XdndActionCopy", False);
  a_type = XInternAtom(display, argv[4], False);

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, a_selection, source, CurrentTime);

  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y,
                        &child);
  send_message(target, a_enter, 5L << 24, (long)a_type, 0, 0);
  send_message(target, a_position, 0, ((long)root_x << 16) | (root_y & 0xFFFF), CurrentTime,
               (long)a_action_copy);

  if (vanish) {
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    free(data);
    return 0;
  }

  int accepted = -1, finished = 0, dropped = 0;
  /* An INCR transfer under way: where its pieces go and how far it is. */
  Window incr_window = None;
  Atom incr_property = None, incr_type = None;
  long incr_sent = 0;
  int incr_done = 0;
  const long piece = 65536;
  XEvent e;
  while (!finished && next_event(&e, 5000)) {
    if (e.type == ClientMessage && e.xclient.message_type == a_status) {
      if (dropped) continue;
      accepted = (e.xclient.data.l[1] & 1) != 0;
      if (!accepted) break;
      send_message(target, a_drop, 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (e.type == ClientMessage && e.xclient.message_type == a_finished) {
      finished = 1;
    } else if (e.type == SelectionRequest) {
      XSelectionRequestEvent* r = &e.xselectionrequest;
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r->requestor;
      reply.xselection.selection = r->selection;
      reply.xselection.target = r->target;
      reply.xselection.time = r->time;
      reply.xselection.property = None;
      if (r->target == a_type && r->property != None && incr) {
        /* The size, under the type INCR; the pieces follow as the requestor
         * deletes the property. */
        XSelectInput(display, r->requestor, PropertyChangeMask);
        long announced = size;
        XChangeProperty(display, r->requestor, r->property, XInternAtom(display, "INCR", False),
                        32, PropModeReplace, (unsigned char*)&announced, 1);
        incr_window = r->requestor;
        incr_property = r->property;
        incr_type = r->target;
        incr_sent = 0;
        incr_done = 0;
        reply.xselection.property = r->property;
      } else if (r->target == a_type && r->property != None) {
        XChangeProperty(display, r->requestor, r->property, r->target, 8, PropModeReplace, data,
                        (int)size);
        reply.xselection.property = r->property;
      }
      XSendEvent(display, r->requestor, False, NoEventMask, &reply);
      XFlush(display);
    } else if (e.type == PropertyNotify && incr_window != None && !incr_done &&
               e.xproperty.window == incr_window && e.xproperty.atom == incr_property &&
               e.xproperty.state == PropertyDelete) {
      /* The next piece; an empty one ends the transfer. */
      long n = size - incr_sent < piece ? size - incr_sent : piece;
      XChangeProperty(display, incr_window, incr_property, incr_type, 8, PropModeReplace,
                      data + incr_sent, (int)n);
      XFlush(display);
      incr_sent += n;
      if (n == 0) incr_done = 1;
    }
  }
  free(data);
  XDestroyWindow(display, source);
  XCloseDisplay(display);
  if (accepted != 1) {
    fprintf(stderr, "xdnd_drop: the target %s\n", accepted == 0 ? "refused" : "did not answer");
    return 1;
  }
  if (!finished) {
    fprintf(stderr, "xdnd_drop: the target did not finish\n");
    return 1;
  }
  return 0;
}
