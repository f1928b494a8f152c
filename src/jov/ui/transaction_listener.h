#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "jov/bloc/jov_bloc.h"
#include "jov/ui/transaction_contents.h"
#include "jov/utils/transaction_json_parser.h"

namespace jov {

// The one rule for the presentation that the feature configuration's "jovType" chooses:
// the bottom sheet for exactly "bottomsheet", the token panel in a dialog for any other
// value. The listener picks its panel by it and the shell its kind of entry.
[[nodiscard]] bool isBottomSheetMode(const QString& jovType);

// Sits above the page stack for the whole run: owns the transaction holder and turns
// its states into sheets and dialogs, as isBottomSheetMode decides.
class TransactionListener : public QObject
{
    Q_OBJECT

public:
    struct Shell
    {
        // Closes every page, sheet and dialog above the signed-in page. Called from the
        // taps and countdowns of the open panel, so it deletes the panel later, not at once.
        std::function<void()> navigateToDashboard;
        // Shows the panel modally (a sheet or a dialog, as the shell decides); takes it over.
        std::function<void(QWidget*)> showPanel;
        // Closes the top-most sheet or dialog.
        std::function<void()> popTop;
        std::function<void()> bringToFront;
    };

    struct Contents
    {
        TransactionScreenContent screen;
        TransactionStatusContent success;
        TransactionStatusContent failure;
        TransactionStatusContent timeout;
        TransactionStatusContent connectionLost;
        TransactionStatusContent unknown; // the bank's answer never came
        TransactionTokenPanelContent tokenPanel;
    };

    TransactionListener(JovSdk& sdk, TransactionJsonParser& parser, bloc::Clock& clock, QString presentationMode,
                        Contents contents, Shell shell, QObject* parent = nullptr);
    ~TransactionListener() override;

    JovBloc& holder() { return *m_holder; }
    bool bottomSheetMode() const;

private:
    void onState(const JovState& state);

    TransactionJsonParser& m_parser;
    bloc::Clock& m_clock;
    QString m_presentationMode;
    Contents m_contents;
    Shell m_shell;
    TransactionDataModel m_transactionDataModel;
    std::unique_ptr<JovBloc> m_holder;
};

} // namespace jov
