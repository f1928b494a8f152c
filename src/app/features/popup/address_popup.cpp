/*
 * Posts a two-button popup event with the address on its own line under the message.
 */
#include "app/features/popup/address_popup.h"

#include "app/features/popup/popup_bloc.h"
#include "app/generated/qt/qs.h"

#include <QClipboard>
#include <QGuiApplication>

namespace app {

void showAddressToCopy(PopupBloc& popups, const QString& address)
{
    const QS texts = QS::current();
    // The copy action holds its own copy of the address, because it runs after this call returns.
    popups.add(ShowDoubleButtonPopupEvent{
        texts.linkNotOpened_title(), texts.linkNotOpened_message() + QLatin1Char('\n') + address,
        [address] { QGuiApplication::clipboard()->setText(address); }, texts.linkNotOpened_copy(), {},
        texts.linkNotOpened_close()});
}

} // namespace app
