#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/route/navigator.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>

namespace app {

// Opens and closes the loading overlay as an entry of the route stack. There is at most
// one overlay: a new show replaces it. Hiding closes the overlay entry itself, wherever
// it lies, and never a popup or page above or below it.
class LoadingIndicatorService
{
public:
    static constexpr const char* kRouteName = "LoadingIndicator";

    // `icon` is the SVG markup of the picture at the spinner's centre.
    LoadingIndicatorService(Navigator& navigator, QColor primary, QByteArray icon)
        : m_navigator(&navigator), m_primary(primary), m_icon(std::move(icon))
    {
    }

    void showProgressIndicator(const QString& title, const QString& message);
    void showLoadingProgressIndicator(const QString& title, const QString& label,
                                      std::shared_ptr<ProgressStream> progress);
    void hideLoadingIndicator();

    // Shows every new state of `bloc` while `context` lives. When the overlay goes with a
    // replaced stack, the holder is told it is hidden, so the next identical show opens
    // it again instead of being taken for a repeat.
    void listenTo(LoadingIndicatorBloc& bloc, const QObject* context);

private:
    void open(std::function<QWidget*()> build);

    QPointer<Navigator> m_navigator;
    QColor m_primary;
    QByteArray m_icon;
    bool m_opening = false; // replacing the overlay is not the overlay going away
};

} // namespace app
