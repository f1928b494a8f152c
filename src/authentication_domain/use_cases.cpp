#include "authentication_domain/use_cases.h"

namespace authentication_domain {

QCoro::Task<Either<User>> Login::call(LoginParams params)
{
    co_return co_await m_repository.login(std::move(params.authorisationCode), std::move(params.clientId),
                                          std::move(params.tenantId));
}

QCoro::Task<Either<bool>> Logout::call(domain_core::NoParams)
{
    co_return co_await m_repository.logout();
}

QCoro::Task<Either<bool>> RemoveUser::call(RemoveUserParams params)
{
    co_return co_await m_repository.removeUser(std::move(params.userId), std::move(params.tenantId));
}

QCoro::Task<Either<ClientData>> OvtClientData::call(OvtClientDataParams params)
{
    co_return co_await m_repository.ovtClientData(std::move(params.tenantId));
}

} // namespace authentication_domain
