/*
 * Wraps the operations of the sign-in repository as domain_core use cases, each object holding
 * only a reference to a repository that must outlive it. The signed-in user is kept by the
 * repository, not here, which is why Logout needs no parameters.
 */
#pragma once

#include "authentication_domain/auth_repository.h"

namespace authentication_domain {

class Login final : public domain_core::UseCase<User, LoginParams>
{
public:
    explicit Login(AuthRepository& repository) : m_repository(repository) {}
    [[nodiscard]] QCoro::Task<Either<User>> call(LoginParams params) override;

private:
    AuthRepository& m_repository;
};

class Logout final : public domain_core::UseCase<bool, domain_core::NoParams>
{
public:
    explicit Logout(AuthRepository& repository) : m_repository(repository) {}
    // The default lets `call()` stand alone on a Logout; through a base reference the base's own
    // declaration decides.
    [[nodiscard]] QCoro::Task<Either<bool>> call(domain_core::NoParams params = {}) override;

private:
    AuthRepository& m_repository;
};

class RemoveUser final : public domain_core::UseCase<bool, RemoveUserParams>
{
public:
    explicit RemoveUser(AuthRepository& repository) : m_repository(repository) {}
    [[nodiscard]] QCoro::Task<Either<bool>> call(RemoveUserParams params) override;

private:
    AuthRepository& m_repository;
};

// A success may hold a ClientData with both fields absent; an SDK that gives no answer at all is a
// failure instead.
class OvtClientData final : public domain_core::UseCase<ClientData, OvtClientDataParams>
{
public:
    explicit OvtClientData(AuthRepository& repository) : m_repository(repository) {}
    [[nodiscard]] QCoro::Task<Either<ClientData>> call(OvtClientDataParams params) override;

private:
    AuthRepository& m_repository;
};

} // namespace authentication_domain
