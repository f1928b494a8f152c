/*
 * Unpacks each parameter struct into the arguments of one repository operation and returns the
 * repository's Either as it came, failures included.
 */
#include "authentication_domain/use_cases.h"

namespace authentication_domain {

QCoro::Task<Either<User>> Login::call(LoginParams params)
{
    // Moving the stop token keeps its link to the wait: a stop requested later still reaches the
    // running login.
    auto answer = co_await m_repository.login(std::move(params.authorisationCode), std::move(params.clientId),
                                              std::move(params.tenantId), std::move(params.wait),
                                              std::move(params.onDevice));
    co_return answer;
}

QCoro::Task<Either<bool>> Logout::call(domain_core::NoParams)
{
    auto answer = co_await m_repository.logout();
    co_return answer;
}

QCoro::Task<Either<bool>> RemoveUser::call(RemoveUserParams params)
{
    // User id first, then tenant: both are texts, and the SDK's own removeUser takes them the
    // other way round.
    auto answer = co_await m_repository.removeUser(std::move(params.userId), std::move(params.tenantId));
    co_return answer;
}

QCoro::Task<Either<ClientData>> OvtClientData::call(OvtClientDataParams params)
{
    auto answer = co_await m_repository.ovtClientData(std::move(params.tenantId));
    co_return answer;
}

} // namespace authentication_domain
