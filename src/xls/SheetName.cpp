/*
 * Converts the name to UTF-16, replaces forbidden units, trims apostrophes, cuts to 31 units,
 * trims again and converts back to UTF-8.
 */
#include "xls/SheetName.h"

#include "xls/Sheet.h"
#include "xls/Utf16.h"

namespace bresolan::xls {

namespace {

bool isForbidden(char16_t unit)
{
    // Each unit is looked up in the seven forbidden characters.
    return std::u16string_view(u":\\/?*[]").find(unit) != std::u16string_view::npos;
}

std::u16string_view trimApostrophes(std::u16string_view name)
{
    while (!name.empty() && name.front() == u'\'')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == u'\'')
        name.remove_suffix(1);
    return name;
}

} // namespace

std::string sanitizeSheetName(std::string_view wanted)
{
    std::u16string name = utf8ToUtf16(wanted);
    for (char16_t &unit : name)
        if (isForbidden(unit))
            unit = u'_';

    // Trim again after cutting: the cut may leave an apostrophe at the end.
    const std::u16string_view trimmed =
        trimApostrophes(truncateUtf16(trimApostrophes(name), kMaxSheetNameUnits));
    // A name made only of apostrophes, or an empty one, trims to nothing and becomes "Sheet1".
    if (trimmed.empty())
        return "Sheet1";
    return utf16ToUtf8(trimmed);
}

} // namespace bresolan::xls
