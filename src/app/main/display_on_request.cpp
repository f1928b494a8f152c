/*
 * Sends a single D-Bus message and returns at once, so a slow or missing service cannot delay the
 * caller.
 */
#include "app/main/display_on_request.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace app {

void requestDisplayOn()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("Inhibit"));
    // The argument order is part of the call: application name first, then the reason. The name
    // must therefore be set before this runs, as main does.
    call << QCoreApplication::applicationName() << QStringLiteral("Confirming transactions");
    // not awaited; the cookie is not kept because the inhibition is never withdrawn
    bus.asyncCall(call);
}

} // namespace app
