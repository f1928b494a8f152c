/*
 * Supplies small icons as SVG text compiled into the program, so drawing them needs no file. They
 * share a 24 by 24 view box and unfilled black strokes with round ends, which keeps them alike in
 * size and weight when recoloured. The literals are static data: returning one copies no text, and
 * a caller that modifies its array gets a copy of its own.
 */
#pragma once

#include <QByteArray>

// Line pictures the kit draws where a screen has no picture of its own (the server-driven
// screens read no asset archive). They are drawn in one colour: pass it to PymSvgImage.
namespace pym_ui::pictures {

inline QByteArray showText()
{
    // The lids are curves that reach three quarters of the way to their control points: 12 - 0.75
    // * 5.5 puts the top at 7.875, not 6.5.
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M2 12 C5 6.5 19 6.5 22 12 C19 17.5 5 17.5 2 12 Z"/><circle cx="12" cy="12" r="3"/></g></svg>)");
}

inline QByteArray hideText()
{
    // The eye repeats showText's shapes exactly, so a button switching between the two changes
    // only by the stroke across it; change both together.
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M2 12 C5 6.5 19 6.5 22 12 C19 17.5 5 17.5 2 12 Z"/><circle cx="12" cy="12" r="3"/><path d="M4 20 L20 4"/></g></svg>)");
}

inline QByteArray help()
{
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M9.5 9.5 C9.5 6.5 14.5 6.5 14.5 9.5 C14.5 11.5 12 11.5 12 14"/><path d="M12 17 V17.2"/></g></svg>)");
}

// a device with a minus: removing this device
inline QByteArray removeDevice()
{
    // The badge's right edge is 18 + 4.2 + 0.9 for half the stroke, or 23.1, just inside the view
    // box.
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="14" height="10" rx="1.5"/><path d="M7 18 H13 M10 14 V18"/><circle cx="18" cy="17" r="4.2"/><path d="M16 17 H20"/></g></svg>)");
}

// a padlock: the PIN
inline QByteArray changePin()
{
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><rect x="4" y="10" width="16" height="11" rx="2"/><path d="M8 10 V7 C8 3 16 3 16 7 V10"/><path d="M12 14 V17"/></g></svg>)");
}

inline QByteArray close()
{
    // Drawn with a stroke of 2, heavier than the 1.8 of the others.
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"><path d="M6 6 L18 18 M18 6 L6 18"/></g></svg>)");
}

inline QByteArray chevron()
{
    // Points right; another direction needs the picture turned by whoever draws it.
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M9 5 L16 12 L9 19"/></g></svg>)");
}

} // namespace pym_ui::pictures
