/*
 * Bundles the values of a login step in a parameter struct and passes them to one operation of the
 * repository. Each call() adds the user's wait and returns the very task the repository made, so
 * nothing is awaited or checked here. The eleven wrappers share one repository by reference and
 * keep no state of their own; the order of the login steps is therefore up to the caller.
 */
#pragma once

#include "tarsel_domain/tarsel_repository.h"

#include <stop_token>
#include <string>
#include <vector>

// The branded flow's use cases: thin wrappers that hand the repository's failure-or-result
// on unchanged, so the state holder can be tested against a fake repository. Each runs for
// the user's wait it is given (see TarselRepository).
namespace tarsel_domain {

// The entities are the records of the page configuration themselves.
using PageConfig = tarsel_data::PageConfigModel;
using TarselDevice = tarsel_data::TarselDeviceModel;
using JsonError = tarsel_data::JsonErrorModel;
using LocalizedText = tarsel_data::LocalizedTextModel;

struct GetPagesParam {};
struct UsernameParam { std::string username; };
struct PinParam { std::vector<std::string> pin; };
// Three strings in a row that the compiler cannot tell apart: positional initialisation follows
// this order, which is also the order submitCard takes them in.
struct CardParam { std::string cardNumber, cardNumberMaster, cardNumberVisa; };
struct SendLetterParam { std::string id; };
struct SendTransactionParam { std::string deviceId; };
// The default goes out when the caller sets nothing: CheckTransactionStatusParam{} ends as
// checkTransactionStatus("validate").
struct CheckTransactionStatusParam { std::string status = "validate"; };
struct HandlePoolerTimeoutParam
{
    // First in the struct, so a positional initialiser fills it before the device id:
    // HandlePoolerTimeoutParam{"d1"} would replace "twofaTimeout" and leave the other three empty.
    std::string status = "twofaTimeout";
    std::string deviceId, deviceTimeout, transactionTimeout;
};
struct CancelTransactionParam { std::string status = "canceltransaction"; };
struct GetActivationCodeParam {};
struct NonceParam { std::string nonce; };

class UseCase
{
public:
    explicit UseCase(TarselRepository& repository) : m_repository(repository) {}

protected:
    // Not owned: the repository must outlive the use cases. The reference also lets the const
    // call() methods start operations that are not const, since constness stops at the reference.
    TarselRepository& m_repository;
};

struct GetPages : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<PageConfig>> call(GetPagesParam, std::stop_token wait) const
    {
        return m_repository.getPages(std::move(wait));
    }
};

struct SubmitUsername : UseCase
{
    using UseCase::UseCase;
    // An ordinary function, not a coroutine, so the parameter struct ends with the call. The task
    // can outlast it because submitUsername takes its string by value; reference parameters there
    // would be left dangling.
    [[nodiscard]] QCoro::Task<Either<bool>> call(UsernameParam p, std::stop_token wait) const
    {
        return m_repository.submitUsername(std::move(p.username), std::move(wait));
    }
};

struct SubmitPin : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<PinResult>> call(PinParam p, std::stop_token wait) const
    {
        return m_repository.submitPin(std::move(p.pin), std::move(wait));
    }
};

struct SubmitCard : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<bool>> call(CardParam p, std::stop_token wait) const
    {
        return m_repository.submitCard(std::move(p.cardNumber), std::move(p.cardNumberMaster),
                                       std::move(p.cardNumberVisa), std::move(wait));
    }
};

struct SendLetter : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<bool>> call(SendLetterParam p, std::stop_token wait) const
    {
        return m_repository.sendLetter(std::move(p.id), std::move(wait));
    }
};

struct SendTransaction : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<SendTransactionResponseResult>> call(SendTransactionParam p,
                                                                      std::stop_token wait) const
    {
        return m_repository.sendTransaction(std::move(p.deviceId), std::move(wait));
    }
};

struct CheckTransactionStatus : UseCase
{
    using UseCase::UseCase;
    // Success may still carry no text: the caller has to tell a failure, an empty optional and a
    // string apart.
    [[nodiscard]] QCoro::Task<Either<std::optional<std::string>>> call(CheckTransactionStatusParam p,
                                                                   std::stop_token wait) const
    {
        return m_repository.checkTransactionStatus(std::move(p.status), std::move(wait));
    }
};

struct HandlePoolerTimeout : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<bool>> call(HandlePoolerTimeoutParam p, std::stop_token wait) const
    {
        // The repository's order differs from the struct's: the two time-outs come before the
        // device id. All four are strings, so a swap would compile and send the wrong values.
        return m_repository.handlePoolerTimeout(std::move(p.status), std::move(p.deviceTimeout),
                                                std::move(p.transactionTimeout), std::move(p.deviceId),
                                                std::move(wait));
    }
};

struct CancelTransaction : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<bool>> call(CancelTransactionParam p, std::stop_token wait) const
    {
        return m_repository.cancelTransaction(std::move(p.status), std::move(wait));
    }
};

struct GetActivationCode : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<std::optional<std::string>>> call(GetActivationCodeParam,
                                                                   std::stop_token wait) const
    {
        return m_repository.getActivationCode(std::move(wait));
    }
};

struct SubmitNonce : UseCase
{
    using UseCase::UseCase;
    [[nodiscard]] QCoro::Task<Either<bool>> call(NonceParam p, std::stop_token wait) const
    {
        return m_repository.submitNonceValue(std::move(p.nonce), std::move(wait));
    }
};

// The eleven use cases a TarselBloc runs on, all over one repository.
struct TarselUseCases
{
    // UseCase has no default constructor, so a use case added as a member must also be initialised
    // here or the struct does not compile.
    explicit TarselUseCases(TarselRepository& repository)
        : getPages(repository), submitUsername(repository), submitPin(repository), submitCard(repository),
          sendLetter(repository), sendTransaction(repository), checkTransactionStatus(repository),
          handlePoolerTimeout(repository), cancelTransaction(repository), getActivationCode(repository),
          submitNonce(repository)
    {
    }
    GetPages getPages;
    SubmitUsername submitUsername;
    SubmitPin submitPin;
    SubmitCard submitCard;
    SendLetter sendLetter;
    SendTransaction sendTransaction;
    CheckTransactionStatus checkTransactionStatus;
    HandlePoolerTimeout handlePoolerTimeout;
    CancelTransaction cancelTransaction;
    GetActivationCode getActivationCode;
    SubmitNonce submitNonce;
};

} // namespace tarsel_domain
