#pragma once

#include "common/result.h"
#include "tarsel_data/page_config_model.h"
#include "tarsel_domain/tarsel_failure.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarsel_domain {

template <typename T>
using Either = common::Result<T, TarselFailure>;

// The bank's web login, one step per operation, as the flow sees it. Implemented over the
// SDK's HTTP requests by tarsel_data::TarselRepoImpl; the flow links only this interface.
//
// Every operation runs for one wait of the user's, given as `wait`: once the user leaves it
// (a stop is requested), the operation sends nothing more, keeps nothing of an answer that
// comes after (no cookie, no form address) and ends with a failure that nobody reads.
class TarselRepository
{
public:
    virtual ~TarselRepository() = default;
    [[nodiscard]] virtual QCoro::Task<Either<tarsel_data::PageConfigModel>> getPages(std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> submitUsername(std::string username, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<PinResult>> submitPin(std::vector<std::string> pin,
                                                                   std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> sendLetter(std::string id, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> submitCard(std::string cardNumber, std::string master,
                                                               std::string visa, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<SendTransactionResponseResult>> sendTransaction(std::string deviceId,
                                                                                             std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<std::optional<std::string>>>
    checkTransactionStatus(std::string status, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> handlePoolerTimeout(std::string status, std::string deviceTimeout,
                                                                        std::string transactionTimeout,
                                                                        std::string deviceId, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> cancelTransaction(std::string status, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> submitNonceValue(std::string nonce, std::stop_token wait) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<std::optional<std::string>>> getActivationCode(std::stop_token wait) = 0;
};

} // namespace tarsel_domain
