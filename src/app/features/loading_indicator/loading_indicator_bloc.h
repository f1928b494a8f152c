#pragma once

#include "bloc/bloc.h"

#include <QObject>
#include <QString>

#include <memory>
#include <variant>

namespace app {

// The progress of a download, 0 to 100, owned by the sender of the progress overlay.
class ProgressStream : public QObject
{
    Q_OBJECT

signals:
    void progressed(double percent);
};

struct ShowLoadingIndicatorEvent
{
    QString title;
    QString message;
};
struct ShowLoadingProgressIndicatorEvent
{
    QString title;
    QString label;
    std::shared_ptr<ProgressStream> progress;
};
struct HideLoadingIndicatorEvent
{
};
using LoadingIndicatorEvent =
    std::variant<ShowLoadingIndicatorEvent, ShowLoadingProgressIndicatorEvent, HideLoadingIndicatorEvent>;

// The states compare by value, so a repeated identical show opens no second overlay
// and a repeated hide closes nothing.
struct LoadingIndicatorInitial
{
    bool operator==(const LoadingIndicatorInitial&) const = default;
};
struct ShowLoadingIndicator
{
    QString title;
    QString message;
    bool operator==(const ShowLoadingIndicator&) const = default;
};
struct ShowLoadingProgressIndicator
{
    QString title;
    QString label;
    std::shared_ptr<ProgressStream> progress;
    bool operator==(const ShowLoadingProgressIndicator&) const = default;
};
struct HideLoadingIndicator
{
    bool operator==(const HideLoadingIndicator&) const = default;
};
using LoadingIndicatorState =
    std::variant<LoadingIndicatorInitial, ShowLoadingIndicator, ShowLoadingProgressIndicator, HideLoadingIndicator>;

[[nodiscard]] inline bool isShowing(const LoadingIndicatorState& state)
{
    return std::holds_alternative<ShowLoadingIndicator>(state) ||
           std::holds_alternative<ShowLoadingProgressIndicator>(state);
}

// The cross-cutting holder of the loading and progress overlays, made by the root and
// kept for the whole run. Any screen adds a show event before a long operation and the
// hide event when it ends.
class LoadingIndicatorBloc : public bloc::Bloc<LoadingIndicatorEvent, LoadingIndicatorState>
{
    Q_OBJECT

public:
    explicit LoadingIndicatorBloc(QObject* parent = nullptr) : Bloc(LoadingIndicatorInitial{}, parent) {}

protected:
    void onEvent(LoadingIndicatorEvent event) override;
};

} // namespace app
