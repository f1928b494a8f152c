#pragma once

#include "app/generated/locale_name.h"

#include <QString>

namespace app {

// Qt's own texts in the interface language: what Qt draws by itself (a field's menu, a
// dialog's buttons, the names of keys, the web view's menu) is translated like the
// application's texts. Loads Qt's translations of qtbase and qtwebengine for the locale's
// language from `folder` (by default Qt's translations folder) and replaces those of an
// earlier call; English, Qt's own language, loads none. A file that is missing leaves those
// texts in English and is logged; it never stops the start. The web view's menu (undo, redo,
// cut, copy, paste, select all) takes the application's texts where Qt has no translation of
// the web engine for the language.
void loadQtTranslations(const Locale& locale, const QString& folder = {});

} // namespace app
