// platform/: the layer that stands where the system's code expects a Windows dialog library,
// the Win32 user interface, GDI and the clipboard. It is built over Qt 6 Widgets and the
// layer's own session store, and it translates: every behaviour of the system lives above.
//
// User-interface half (this header pulls it in):
//   geometry.h         points, rectangles, 0x00BBGGRR colours
//   messages.h         message numbers, PostMessage / SendMessage / PeekMessage, the pump
//                      primitive PumpOneMessage, the main loop
//   window.h           the window base class and its On-handlers, capture, cursors, timers
//   dialog.h           modal and modeless dialogs with controls declared in code
//   native_controls.h  edit, combo box and push button
//   layered_window.h   colour-keyed layers composited by the layer
//   device_context.h   drawing over windows and 32-bit pixel buffers
//   font.h             fonts by face, cell height, width and weight
//   tooltip.h, message_box.h, folder_chooser.h, key_state.h, clock.h
// System half (session_store.h, clipboard.h, window_registry.h, profile.h and the file,
// process, known-folder, core-count, text-encoding and screen helpers, replace_file.h for
// writing any file through a temporary) has its own headers.
//
// Win32-era behaviours given:
//   - one message queue per program for the user-interface thread; posted messages and the
//     input of the layer's windows arrive in order after the current handler returns;
//     SendMessage runs the handler at once; a pump primitive that dispatches one message of
//     a range and leaves the others queued (so long loops see input but not notifications)
//   - the platform's message numbers, mouse key flags, virtual-key codes, window styles,
//     ShowWindow and SetWindowPos codes, dialog and message-box return codes
//   - a double click as down, up, double-click, up; WM_SETCURSOR before mouse movement;
//     the wheel passed to the parent when a window leaves it; pre-translation from the target
//     up to its top-level window; Enter and Escape as a dialog's OK and Cancel; F1 as help
//   - one waiting timer tick per timer; timers at millisecond precision; a monotonic
//     millisecond clock wrapping at 2^32
//   - exact GDI-style rectangles, frames, lines without their end point, nearest-pixel
//     stretches; text with the cell height and average width asked for
//   - colour-keyed layered windows (black transparent) without a compositing window manager
//   - key and button state readable from any thread (on X11 buttons and modifiers are also
//     asked of the display server)
//   - message boxes and the folder chooser with responders for tests
// Left out: non-client messages, window classes and subclassing of foreign windows, menus,
// scroll bars, raster operations other than copy, regions, mapping modes, per-pixel alpha,
// input aimed at other programs' windows, a capture of the mouse outside the program where the
// display refuses it, layered windows without an owner where no compositor runs (they are
// drawn with transparency and need one), tooltip delays.
#pragma once

#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/folder_chooser.h"
#include "platform/font.h"
#include "platform/geometry.h"
#include "platform/key_state.h"
#include "platform/layered_window.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/native_controls.h"
#include "platform/tooltip.h"
#include "platform/window.h"
