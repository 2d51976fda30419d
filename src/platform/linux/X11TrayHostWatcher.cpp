/*
 * Watches an X display for a system tray host coming up. create opens a connection of its own and
 * finds the root window of the display's screen. It interns that screen's tray selection atom and
 * the "MANAGER" atom, subscribes to the root's structure events, and only then asks whether the
 * selection already has an owner. The watcher hands the connection's socket to a notifier.
 * readEvents drains the queued events and emits trayHostStarted when a MANAGER message names the
 * selection. A host already running is reported once, queued, after construction.
 */
#include "platform/linux/X11TrayHostWatcher.h"

#include <QMetaObject>
#include <cstdlib>
#include <xcb/xcb.h>

namespace plovermantle {

namespace {

// Creates the atom when it does not exist yet, since only_if_exists is 0. Yields XCB_ATOM_NONE
// when no reply comes, for example on a broken connection. xcb allocates the reply with malloc, so
// it is released with free.
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// XCB_WINDOW_NONE covers both a missing reply and a selection without an owner; either reads as no
// tray host.
xcb_window_t selectionOwner(xcb_connection_t *connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply)
        return XCB_WINDOW_NONE;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    return owner;
}

} // namespace

std::unique_ptr<X11TrayHostWatcher> X11TrayHostWatcher::create(const QByteArray &display, QObject *parent)
{
    int screenNumber = 0;
    // A null name lets xcb use $DISPLAY, and screenNumber receives the screen the name selects;
    // for example, ":0.1" gives 1.
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, so a failed one must still be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the display's screen. If the setup lists fewer screens, rem drops to 0 and the
    // check below gives up.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    // For screen 0 the name is "_NET_SYSTEM_TRAY_S0".
    const xcb_atom_t selection =
        internAtom(connection, QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    const xcb_atom_t manager = internAtom(connection, QByteArrayLiteral("MANAGER"));
    if (screens.rem == 0 || selection == XCB_ATOM_NONE || manager == XCB_ATOM_NONE) {
        xcb_disconnect(connection);
        return nullptr;
    }

    // The announcement goes to the root window's structure listeners. Listen
    // before asking for the owner, so a host starting in between is not missed.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    // A host that takes the selection after this query is still caught, because the event mask is
    // already in place.
    const bool hostRunning = selectionOwner(connection, selection) != XCB_WINDOW_NONE;
    return std::unique_ptr<X11TrayHostWatcher>(
        new X11TrayHostWatcher(connection, selection, manager, hostRunning, parent));
}

X11TrayHostWatcher::X11TrayHostWatcher(xcb_connection_t *connection, uint32_t selection, uint32_t manager,
                                       bool hostRunning, QObject *parent)
    : TrayHostWatcher(parent), m_connection(connection), m_selection(selection), m_manager(manager),
      m_notifier(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11TrayHostWatcher::readEvents);
    // Events read while waiting for the replies above are already queued
    // and would not wake the notifier.
    QMetaObject::invokeMethod(this, &X11TrayHostWatcher::readEvents, Qt::QueuedConnection);
    // Queued so that a receiver connected after create returns still hears that the host is
    // already running.
    if (hostRunning)
        QMetaObject::invokeMethod(this, &TrayHostWatcher::trayHostStarted, Qt::QueuedConnection);
}

// The notifier watches the connection's descriptor, which xcb_disconnect closes, so the notifier
// has to go first.
X11TrayHostWatcher::~X11TrayHostWatcher()
{
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

void X11TrayHostWatcher::readEvents()
{
    bool started = false;
    // The notifier fires once per readable socket, not once per event, so every queued event is
    // taken in one go.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The high bit marks events sent by another client, as the host's announcement is, so it
        // is masked off before comparing.
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // In a MANAGER message, data32[1] carries the selection atom. Several announcements in
            // one drain still give a single signal.
            started = started
                      || (message->type == m_manager && message->format == 32
                          && message->data.data32[1] == m_selection);
        }
        std::free(event);
    }
    // A lost connection has nothing more to say.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
    if (started)
        emit trayHostStarted();
}

} // namespace plovermantle
