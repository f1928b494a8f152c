#pragma once

#include "app_update/notice/remote_update_notice.h"
#include "bloc/bloc.h"
#include "bloc/clock.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace app_update {

// Fetches the identity server's application-settings document.
class AppUpdateService
{
public:
    virtual ~AppUpdateService() = default;
    // Nothing for any status but 200, a body that is no settings document, or an error.
    virtual QCoro::Task<std::optional<AppUpdateModel>> getAppUpdateDetails() = 0;
};

// The document over HTTPS (http only for a loopback test server), without extra headers.
class NetworkAppUpdateService : public AppUpdateService
{
public:
    NetworkAppUpdateService(QNetworkAccessManager& network, QString serverAddress);
    QCoro::Task<std::optional<AppUpdateModel>> getAppUpdateDetails() override;

private:
    QNetworkAccessManager& m_network;
    QString m_serverAddress;
};

struct AppUpdateState
{
    NoticeState state = NoticeState::initial;
    AppUpdateStatus status = AppUpdateStatus::latestVersion;
    std::optional<AppUpdateModel> document;
};

class AppUpdateCubit : public bloc::Cubit<AppUpdateState>
{
public:
    AppUpdateCubit(std::shared_ptr<AppUpdateService> service, bloc::Clock& clock, QObject* parent = nullptr);
    bloc::Handler<void> checkVersion(std::int64_t buildNumber);
    void reset();
    void begin(bloc::Handler<void> task) { spawn(std::move(task)); }

private:
    std::shared_ptr<AppUpdateService> m_service;
    bloc::Clock& m_clock;
};

// The three texts of the notice, localized by the host.
struct UpdateMsgModel
{
    QString availableTitle;
    QString expiredTitle;
    QString expiredMessage;
};

// Shows the wrapped screen, or, while a newer build is announced, a plain background
// with the notice over it. The available notice's OK shows the screen; the expired
// notice's OK (or Escape) ends the application through `exitApplication`.
class AppUpdateWrapper : public QWidget
{
public:
    AppUpdateWrapper(UpdateMsgModel texts, std::int64_t buildNumber, QWidget* child,
                     std::shared_ptr<AppUpdateService> service, bloc::Clock& clock,
                     std::function<void(int)> exitApplication, QWidget* parent = nullptr);

    [[nodiscard]] AppUpdateCubit& cubit() { return m_cubit; }
    [[nodiscard]] QDialog* notice() const { return m_notice; }
    [[nodiscard]] bool showsChild() const { return m_stack->currentWidget() == m_child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    UpdateMsgModel m_texts;
    AppUpdateCubit m_cubit;
    QStackedWidget* m_stack;
    QWidget* m_background;
    QWidget* m_barrier = nullptr;
    QWidget* m_child;
    std::function<void(int)> m_exit;
    QPointer<QDialog> m_notice;
};

// A one-button alert: title, message and "OK", which has the keyboard; releasing Escape, or
// pressing Return or the keypad's Enter (not a repeat), runs the button's action.
class SingleButtonAlertDialog : public QDialog
{
public:
    SingleButtonAlertDialog(const QString& title, const QString& message, std::function<void()> onOk,
                            QWidget* parent = nullptr);
    void setOnOk(std::function<void()> onOk) { m_onOk = std::move(onOk); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onOk;
};

} // namespace app_update
