#pragma once
// Failure to put the workbook file on disk. The caller turns it into the user's message.

#include "base/BresolanError.h"

#include <string>

namespace bresolan::xls {

class WriteError : public BresolanError
{
public:
    explicit WriteError(const std::string &what) : BresolanError(QString::fromStdString(what)) {}
};

} // namespace bresolan::xls
