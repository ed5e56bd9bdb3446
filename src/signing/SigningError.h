#pragma once
// A signature or a timestamp could not be made or checked: the message says why, with OpenSSL's
// own reason where OpenSSL gave one.

#include "base/BresolanError.h"

namespace bresolan {

class SigningError : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

} // namespace bresolan
