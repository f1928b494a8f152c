#pragma once

#include "common/result.h"
#include "tarsel_data/http_exchange.h"
#include "tarsel_data/tarsel_failure.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace tarsel_data {

template <typename T>
using Either = common::Result<T, TarselFailure>;

// The one operation of the SDK access layer the login needs: carry out an HTTP request
// without following redirects. May raise (an SDK exchange that failed); the repository
// turns that into a failure.
class HttpRequester
{
public:
    virtual ~HttpRequester() = default;
    [[nodiscard]] virtual QCoro::Task<HttpResponseModel> createHttpRequest(const HttpRequestModel& request) = 0;
};

// The bank's web login, one step per operation (see TarselRepoImpl).
class TarselRepository
{
public:
    virtual ~TarselRepository() = default;
    [[nodiscard]] virtual QCoro::Task<Either<PageConfigModel>> getPages() = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> submitUsername(std::string username) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<PinResult>> submitPin(std::vector<std::string> pin) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> sendLetter(std::string id) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> submitCard(std::string cardNumber, std::string master,
                                                               std::string visa) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<SendTransactionResponseResult>> sendTransaction(std::string deviceId) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<std::optional<std::string>>> checkTransactionStatus(std::string status) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> handlePoolerTimeout(std::string status, std::string deviceTimeout,
                                                                        std::string transactionTimeout,
                                                                        std::string deviceId) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> cancelTransaction(std::string status) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<bool>> submitNonceValue(std::string nonce) = 0;
    [[nodiscard]] virtual QCoro::Task<Either<std::optional<std::string>>> getActivationCode() = 0;
};

} // namespace tarsel_data
