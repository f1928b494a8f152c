#pragma once

#include "authentication_domain/entities.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace authentication_data {

struct UserModel
{
    // "sub", "tenantId" and "email" must be present texts (common::ArgumentError naming the
    // claim otherwise); "given_name" and "family_name" may be absent (empty text).
    static authentication_domain::User fromMap(const sdk_handler::TokenClaims& claims);
};

} // namespace authentication_data
