#include "jov/ui/transaction_listener.h"

#include "jov/ui/transaction_views.h"
#include "jov/utils/transaction_json_parser.h"

namespace jov {

namespace {

// Every state but loading opens its panel: also a lost connection and an unknown
// outcome, which the user must be able to close whatever was open before.
bool opensSomething(const JovState& state)
{
    return !std::holds_alternative<JovInitial>(state) && !std::holds_alternative<TransactionResponseLoading>(state);
}

} // namespace

bool isBottomSheetMode(const QString& jovType)
{
    return jovType == QLatin1String("bottomsheet");
}

TransactionListener::TransactionListener(JovSdk& sdk, TransactionJsonParser& parser, bloc::Clock& clock,
                                         QString presentationMode, Contents contents, Shell shell, QObject* parent)
    : QObject(parent)
    , m_parser(parser)
    , m_clock(clock)
    , m_presentationMode(std::move(presentationMode))
    , m_contents(std::move(contents))
    , m_shell(std::move(shell))
{
    m_parser.attachTransactionDataModel(&m_transactionDataModel);
    m_holder = std::make_unique<JovBloc>(sdk, parser, clock, m_shell.bringToFront);
    bloc::listen(*m_holder, this, [this](const JovStateBox& box) { onState(box.value); });
}

TransactionListener::~TransactionListener()
{
    m_holder->closeHolder();
    m_parser.attachTransactionDataModel(nullptr);
}

bool TransactionListener::bottomSheetMode() const
{
    return isBottomSheetMode(m_presentationMode);
}

void TransactionListener::onState(const JovState& state)
{
    if (!opensSomething(state))
        return; // loading redraws what is open
    // Back to the signed-in page first: at most one sheet or dialog is open.
    if (m_shell.navigateToDashboard)
        m_shell.navigateToDashboard();
    QWidget* panel = nullptr;
    if (bottomSheetMode()) {
        panel = new TransactionPanel({*m_holder, m_parser, m_clock, m_contents.screen, m_contents.success,
                                      m_contents.failure, m_contents.timeout, m_contents.connectionLost,
                                      m_contents.unknown},
                                     state);
    } else {
        std::optional<int> timeout;
        if (const auto* received = std::get_if<TransactionReceived>(&state))
            timeout = received->timeout;
        panel = new TransactionTokenPanel({*m_holder, m_parser, m_clock, m_contents.tokenPanel, m_contents.screen,
                                           m_shell.popTop, m_shell.navigateToDashboard},
                                          state, timeout);
    }
    if (m_shell.showPanel)
        m_shell.showPanel(panel);
    else
        delete panel;
}

} // namespace jov
