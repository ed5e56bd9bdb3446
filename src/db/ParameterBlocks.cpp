/*
 * Builds the byte blocks passed at attach and at transaction start: a version byte followed by
 * items. In the attach block each item is a code, a length byte and its text.
 */
#include "db/ParameterBlocks.h"

#include "base/BresolanError.h"

namespace bresolan {

namespace {

constexpr char kDpbVersion1 = 1;
constexpr char kDpbUserName = 28;
constexpr char kDpbPassword = 29;
constexpr char kDpbNoDbTriggers = 72;

constexpr char kTpbVersion3 = 3;
constexpr char kTpbConcurrency = 2;
constexpr char kTpbNoWait = 7;
constexpr char kTpbRead = 8;

void appendItem(QByteArray &block, char code, const QByteArray &text)
{
    // An empty text adds nothing, so an empty user name or password is left out of the block
    // entirely.
    if (text.isEmpty())
        return;
    // 255 is the most one length byte can hold.
    if (text.size() > 255)
        throw BresolanError(QStringLiteral("Invalid DPB: Contents over 255 characters"));
    block.append(code);
    block.append(static_cast<char>(static_cast<unsigned char>(text.size())));
    block.append(text);
}

} // namespace

QByteArray buildAttachParameterBlock(const QByteArray &userName, const QByteArray &password, bool databaseTriggers)
{
    QByteArray block(1, kDpbVersion1);
    appendItem(block, kDpbUserName, userName.trimmed());
    appendItem(block, kDpbPassword, password);
    if (!databaseTriggers)
        appendItem(block, kDpbNoDbTriggers, QByteArray(1, '\1'));
    return block;
}

QByteArray buildTransactionParameterBlock()
{
    QByteArray block;
    block.append(kTpbVersion3);
    block.append(kTpbRead);
    block.append(kTpbConcurrency);
    block.append(kTpbNoWait);
    return block;
}

} // namespace bresolan
